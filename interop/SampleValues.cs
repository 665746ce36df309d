// Building blocks of the sample requests and the test answers: ID lists, items, typed values
// and the awkward values a codec must carry (every dateTime kind, extremes, non-ASCII text).
using System;
using System.Text;

namespace Tarn.Interop
{
    public static class SampleValues
    {
        public static readonly Guid DataSourceId = new Guid("0f9ed8b2-ec5d-488e-8293-637b2c6d66be");
        public static readonly Guid StorageFormatId = new Guid("b725f130-47ef-101a-a5f1-02608c9eebac");
        public static readonly Guid AllOnesId = new Guid("ffffffff-ffff-ffff-ffff-ffffffffffff");

        public const string NonAscii = "Grüße, 世界 😀";
        public const string Escapes = "tab\there\r\nline \"quoted\" back\\slash";

        public static readonly DateTime UtcDate = new DateTime(2024, 2, 29, 23, 59, 59, DateTimeKind.Utc).AddTicks(1234567);
        public static readonly DateTime LocalDate = new DateTime(2013, 7, 1, 8, 30, 0, DateTimeKind.Local);
        public static readonly DateTime UnspecifiedDate = new DateTime(1999, 12, 31, 12, 0, 0, DateTimeKind.Unspecified);

        // An item ID list: one item per text (its 16-bit size, then the text as UTF-16LE), and
        // the two zero bytes that end the list.
        public static byte[] IdListBytes(params string[] items)
        {
            var bytes = new System.IO.MemoryStream();
            foreach (string item in items) {
                byte[] text = Encoding.Unicode.GetBytes(item);
                int size = 2 + text.Length;
                bytes.WriteByte((byte)size);
                bytes.WriteByte((byte)(size >> 8));
                bytes.Write(text, 0, text.Length);
            }
            bytes.WriteByte(0);
            bytes.WriteByte(0);
            return bytes.ToArray();
        }

        public static ShellIdListAbsoluteWcf IdList(params string[] items)
        {
            return new ShellIdListAbsoluteWcf { Value = IdListBytes(items) };
        }

        public static ShellItemIdChildWcf Child(string item)
        {
            return new ShellItemIdChildWcf { Value = IdListBytes(item) };
        }

        public static ShellVariantWcf Date(DateTime value, string display)
        {
            return new ShellVariantWcf { Type = 7, DateTimeValue = value, DisplayValue = display };
        }

        public static ShellItemWcf Item(string id, string name, uint attributes, DateTime modified)
        {
            return new ShellItemWcf {
                Attributes = attributes,
                TarnId = "tarn:" + id,
                Id = id,
                LastModifiedDate = Date(modified, null),
                Name = name,
            };
        }

        public static ShellPropertyKeyWcf Key(string columnName, Guid formatId, uint propertyId)
        {
            return new ShellPropertyKeyWcf { ColumnName = columnName, FormatId = formatId, PropertyId = propertyId };
        }

        public static ShellDataObjectWcf DataObject()
        {
            return new ShellDataObjectWcf {
                HDROPData = new[] { @"Z:\srv\drop\a.txt", null, @"Z:\srv\drop\" + NonAscii + ".doc" },
                HasFileData = true,
                StringData = Escapes,
            };
        }
    }
}
