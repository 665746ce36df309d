// The records, lists and enumerations that travel in the service's messages.
//
// Members carry an explicit Order in wire order: without it the serializer sorts them by
// name, which is not the wire order for every record. Every member is optional on the wire
// (a missing element reads as the default) and is always written: the attribute defaults
// IsRequired = false and EmitDefaultValue = true say exactly that.
using System;
using System.Runtime.Serialization;

namespace Tarn.Interop
{
    [DataContract(Name = "ShellIdListAbsoluteWcf", Namespace = ContractNamespaces.Service)]
    public class ShellIdListAbsoluteWcf
    {
        [DataMember(Order = 1, Name = "Value")] public byte[] Value;
    }

    [DataContract(Name = "ShellItemIdChildWcf", Namespace = ContractNamespaces.Service)]
    public class ShellItemIdChildWcf
    {
        [DataMember(Order = 1, Name = "Value")] public byte[] Value;
    }

    [DataContract(Name = "ShellItemWcf", Namespace = ContractNamespaces.Service)]
    [KnownType(typeof(ShellDatasourceItemWcf))]
    public class ShellItemWcf
    {
        [DataMember(Order = 1, Name = "Attributes")] public uint Attributes;
        [DataMember(Order = 2, Name = "TarnId")] public string TarnId;
        [DataMember(Order = 3, Name = "Deleted")] public bool Deleted;
        [DataMember(Order = 4, Name = "Icon")] public ShellGetIconLocationResultWcf Icon;
        [DataMember(Order = 5, Name = "Id")] public string Id;
        [DataMember(Order = 6, Name = "LastModifiedDate")] public ShellVariantWcf LastModifiedDate;
        [DataMember(Order = 7, Name = "Name")] public string Name;
    }

    // Same elements as its base; where a ShellItemWcf is expected it travels with a type attribute.
    [DataContract(Name = "ShellDatasourceItemWcf", Namespace = ContractNamespaces.Service)]
    public class ShellDatasourceItemWcf : ShellItemWcf
    {
    }

    [DataContract(Name = "ShellGetIconLocationResultWcf", Namespace = ContractNamespaces.Service)]
    public class ShellGetIconLocationResultWcf
    {
        [DataMember(Order = 1, Name = "DontCache")] public bool DontCache;
        [DataMember(Order = 2, Name = "Index")] public int Index;
        [DataMember(Order = 3, Name = "Path")] public string Path;
    }

    [DataContract(Name = "ShellVariantWcf", Namespace = ContractNamespaces.Service)]
    public class ShellVariantWcf
    {
        [DataMember(Order = 1, Name = "BooleanValue")] public bool BooleanValue;
        [DataMember(Order = 2, Name = "DateTimeValue")] public DateTime DateTimeValue;
        [DataMember(Order = 3, Name = "DecimalValue")] public decimal DecimalValue;
        [DataMember(Order = 4, Name = "DisplayValue")] public string DisplayValue;
        [DataMember(Order = 5, Name = "Int64Value")] public long Int64Value;
        [DataMember(Order = 6, Name = "StringValue")] public string StringValue;
        [DataMember(Order = 7, Name = "Type")] public uint Type;
        [DataMember(Order = 8, Name = "UInt64Value")] public ulong UInt64Value;
    }

    [DataContract(Name = "ShellGetMenuItemsResultWcf", Namespace = ContractNamespaces.Service)]
    public class ShellGetMenuItemsResultWcf
    {
        [DataMember(Order = 1, Name = "Context")] public byte[] Context;
        [DataMember(Order = 2, Name = "Menu")] public ShellGetMenuItemsMenuWcf[] Menu;
    }

    [DataContract(Name = "ShellGetMenuItemsMenuWcf", Namespace = ContractNamespaces.Service)]
    public class ShellGetMenuItemsMenuWcf
    {
        [DataMember(Order = 1, Name = "BarBreak")] public bool BarBreak;
        [DataMember(Order = 2, Name = "Bitmap")] public byte[] Bitmap;
        [DataMember(Order = 3, Name = "Caption")] public string Caption;
        [DataMember(Order = 4, Name = "Checked")] public bool Checked;
        [DataMember(Order = 5, Name = "DefaultItem")] public bool DefaultItem;
        [DataMember(Order = 6, Name = "Enabled")] public bool Enabled;
        [DataMember(Order = 7, Name = "HelpString")] public string HelpString;
        [DataMember(Order = 8, Name = "RadioChecked")] public bool RadioChecked;
        [DataMember(Order = 9, Name = "Separator")] public bool Separator;
        // Travels as ArrayOfShellGetMenuItemsMenuWcf: the items directly inside the element.
        [DataMember(Order = 10, Name = "SubMenu")] public ShellGetMenuItemsMenuWcf[] SubMenu;
        [DataMember(Order = 11, Name = "Verb")] public string Verb;
    }

    [DataContract(Name = "CommandStatus", Namespace = ContractNamespaces.CommandStatus)]
    public enum CommandStatus
    {
        [EnumMember(Value = "Async")] Async = 0,
        [EnumMember(Value = "Failure")] Failure = 1,
        [EnumMember(Value = "Success")] Success = 2,
    }

    [DataContract(Name = "ShellCommandResultWcf", Namespace = ContractNamespaces.Service)]
    public class ShellCommandResultWcf
    {
        [DataMember(Order = 1, Name = "IsFullReloadRequired")] public bool IsFullReloadRequired;
        [DataMember(Order = 2, Name = "ItemsCreated")] public ShellItemWcf[] ItemsCreated;
        [DataMember(Order = 3, Name = "ItemsDeleted")] public ShellItemWcf[] ItemsDeleted;
        [DataMember(Order = 4, Name = "ItemsRequiringRefresh")] public ShellItemWcf[] ItemsRequiringRefresh;
        [DataMember(Order = 5, Name = "ItemsUpdated")] public ShellItemWcf[] ItemsUpdated;
        [DataMember(Order = 6, Name = "Status")] public CommandStatus Status;
    }

    [DataContract(Name = "ShellGetThumbnailResultWcf", Namespace = ContractNamespaces.Service)]
    public class ShellGetThumbnailResultWcf
    {
        [DataMember(Order = 1, Name = "Image")] public byte[] Image;
    }

    [DataContract(Name = "ShellColumnWcf", Namespace = ContractNamespaces.Service)]
    public class ShellColumnWcf
    {
        [DataContract(Name = "ShellColumnWcf.DataTypeWcf", Namespace = ContractNamespaces.ColumnEnumerations)]
        public enum DataTypeWcf
        {
            [EnumMember(Value = "Date")] Date = 0,
            [EnumMember(Value = "Numeric")] Numeric = 1,
            [EnumMember(Value = "String")] String = 2,
        }

        [DataContract(Name = "ShellColumnWcf.FormatWcf", Namespace = ContractNamespaces.ColumnEnumerations)]
        public enum FormatWcf
        {
            [EnumMember(Value = "Center")] Center = 0,
            [EnumMember(Value = "Left")] Left = 1,
            [EnumMember(Value = "Right")] Right = 2,
        }

        [DataMember(Order = 1, Name = "ContentValueColumn")] public bool ContentValueColumn;
        [DataMember(Order = 2, Name = "DataType")] public DataTypeWcf DataType;
        [DataMember(Order = 3, Name = "DefaultVisible")] public bool DefaultVisible;
        [DataMember(Order = 4, Name = "Fmt")] public FormatWcf Fmt;
        [DataMember(Order = 5, Name = "Fmtid")] public Guid Fmtid;
        [DataMember(Order = 6, Name = "FormatModifier")] public string FormatModifier;
        [DataMember(Order = 7, Name = "Name")] public string Name;
        [DataMember(Order = 8, Name = "Pid")] public uint Pid;
        [DataMember(Order = 9, Name = "PreviewDetailsColumn")] public bool PreviewDetailsColumn;
        [DataMember(Order = 10, Name = "State")] public uint State;
        [DataMember(Order = 11, Name = "TileViewColumn")] public bool TileViewColumn;
        [DataMember(Order = 12, Name = "Width")] public int Width;
    }

    [DataContract(Name = "ShellPropertyKeyWcf", Namespace = ContractNamespaces.Service)]
    public class ShellPropertyKeyWcf
    {
        [DataMember(Order = 1, Name = "ColumnName")] public string ColumnName;
        [DataMember(Order = 2, Name = "FormatId")] public Guid FormatId;
        [DataMember(Order = 3, Name = "PropertyId")] public uint PropertyId;
    }

    [DataContract(Name = "ShellItemPropertyValues", Namespace = ContractNamespaces.Service)]
    public class ShellItemPropertyValues
    {
        [DataMember(Order = 1, Name = "Item")] public ShellItemWcf Item;
        [DataMember(Order = 2, Name = "Values")] public ShellPropertyValue[] Values;
    }

    [DataContract(Name = "ShellPropertyValue", Namespace = ContractNamespaces.Service)]
    public class ShellPropertyValue
    {
        [DataMember(Order = 1, Name = "Key")] public ShellPropertyKeyWcf Key;
        [DataMember(Order = 2, Name = "Value")] public ShellVariantWcf Value;
    }

    [DataContract(Name = "DragEventArgsWcf", Namespace = ContractNamespaces.Service)]
    public class DragEventArgsWcf
    {
        [DataMember(Order = 1, Name = "AllowedEffect")] public uint AllowedEffect;
        [DataMember(Order = 2, Name = "Data")] public ShellDataObjectWcf Data;
        [DataMember(Order = 3, Name = "KeyState")] public int KeyState;
        [DataMember(Order = 4, Name = "WindowHandle")] public long WindowHandle;
        [DataMember(Order = 5, Name = "X")] public int X;
        [DataMember(Order = 6, Name = "Y")] public int Y;
    }

    [DataContract(Name = "ShellDataObjectWcf", Namespace = ContractNamespaces.Service)]
    public class ShellDataObjectWcf
    {
        // A string array travels as ArrayOfstring: "string" items in the arrays namespace.
        [DataMember(Order = 1, Name = "HDROPData")] public string[] HDROPData;
        [DataMember(Order = 2, Name = "HasFileData")] public bool HasFileData;
        [DataMember(Order = 3, Name = "StringData")] public string StringData;
    }

    [DataContract(Name = "ShellFileDescriptorWcf", Namespace = ContractNamespaces.Service)]
    public class ShellFileDescriptorWcf
    {
        [DataMember(Order = 1, Name = "CreationTime")] public DateTime CreationTime;
        [DataMember(Order = 2, Name = "FileAttributes")] public uint FileAttributes;
        [DataMember(Order = 3, Name = "Flags")] public uint Flags;
        [DataMember(Order = 4, Name = "LastAccessTime")] public DateTime LastAccessTime;
        [DataMember(Order = 5, Name = "LastWriteTime")] public DateTime LastWriteTime;
        [DataMember(Order = 6, Name = "Name")] public string Name;
        [DataMember(Order = 7, Name = "Size")] public long Size;
    }
}
