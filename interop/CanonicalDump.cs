// The canonical text of decoded values, one "path=value" line per value in wire order, which
// both stacks print so that their readings of one message can be compared line by line.
//
//   nil                      a nil value, record or list
//   true / false             boolean
//   decimal digits           every integer type
//   16 lowercase hex digits  a double's IEEE-754 bits
//   invariant text           decimal, scale kept ("1.50")
//   <ticks>:<kind>           dateTime, kind Utc, Local or Unspecified
//   lowercase 36 characters  guid
//   "..."                    string as a JSON literal: \" \\ and \u00xx below U+0020 escaped
//   base64                   bytes
//   wire name                enumeration
//   list(N)                  a list, its items follow as path[i]
// A record has no line of its own: its members follow as path.Member.
using System;
using System.Collections.Generic;
using System.Globalization;
using System.Linq;
using System.Reflection;
using System.Runtime.Serialization;
using System.Text;

namespace Tarn.Interop
{
    public static class CanonicalDump
    {
        public static void Append(StringBuilder output, string path, object value)
        {
            if (value == null) {
                Line(output, path, "nil");
                return;
            }
            var bytes = value as byte[];
            if (bytes != null) {
                Line(output, path, Convert.ToBase64String(bytes));
                return;
            }
            Type type = value.GetType();
            if (type.IsArray) {
                var items = (Array)value;
                Line(output, path, "list(" + items.Length + ")");
                for (int i = 0; i < items.Length; i++)
                    Append(output, path + "[" + i + "]", items.GetValue(i));
                return;
            }
            if (type.IsClass && type != typeof(string)) {
                foreach (FieldInfo member in MembersInWireOrder(type))
                    Append(output, path + "." + WireName(member), member.GetValue(value));
                return;
            }
            Line(output, path, Scalar(value));
        }

        static void Line(StringBuilder output, string path, string text)
        {
            output.Append(path).Append('=').Append(text).Append('\n');
        }

        // Base members before derived ones, each type's members by their Order.
        static IEnumerable<FieldInfo> MembersInWireOrder(Type type)
        {
            var chain = new List<Type>();
            for (Type t = type; t != null && t != typeof(object); t = t.BaseType)
                chain.Insert(0, t);
            return chain.SelectMany(t => t
                .GetFields(BindingFlags.Instance | BindingFlags.Public | BindingFlags.DeclaredOnly)
                .Where(f => f.GetCustomAttribute<DataMemberAttribute>() != null)
                .OrderBy(f => f.GetCustomAttribute<DataMemberAttribute>().Order));
        }

        static string WireName(FieldInfo member)
        {
            return member.GetCustomAttribute<DataMemberAttribute>().Name ?? member.Name;
        }

        static string Scalar(object value)
        {
            if (value is bool)
                return (bool)value ? "true" : "false";
            if (value is double)
                return BitConverter.DoubleToInt64Bits((double)value).ToString("x16");
            if (value is DateTime)
                return ((DateTime)value).Ticks + ":" + ((DateTime)value).Kind;
            if (value is Guid)
                return ((Guid)value).ToString("D");
            if (value is string)
                return JsonLiteral((string)value);
            if (value is Enum)
                return EnumWireName((Enum)value);
            if (value is decimal || value is int || value is uint || value is long || value is ulong)
                return ((IFormattable)value).ToString(null, CultureInfo.InvariantCulture);
            throw new ArgumentException("no canonical form for " + value.GetType());
        }

        static string EnumWireName(Enum value)
        {
            FieldInfo field = value.GetType().GetField(value.ToString());
            var member = field == null ? null : field.GetCustomAttribute<EnumMemberAttribute>();
            return member != null && member.Value != null ? member.Value : value.ToString();
        }

        static string JsonLiteral(string text)
        {
            var literal = new StringBuilder(text.Length + 2);
            literal.Append('"');
            foreach (char c in text) {
                if (c == '"' || c == '\\')
                    literal.Append('\\').Append(c);
                else if (c < 0x20)
                    literal.Append("\\u").Append(((int)c).ToString("x4"));
                else
                    literal.Append(c);
            }
            return literal.Append('"').ToString();
        }
    }
}
