// A reader that shows namespace URIs that travelled under another host as the contract's
// declared ones: node and attribute namespaces, namespace declarations and prefix lookups.
using System;
using System.Xml;

namespace Tarn.Interop
{
    sealed class NamespaceMappingReader : XmlDictionaryReader
    {
        const string XmlnsNamespace = "http://www.w3.org/2000/xmlns/";

        readonly XmlDictionaryReader inner_;
        readonly NamespaceMapping mapping_;

        public NamespaceMappingReader(XmlDictionaryReader inner, NamespaceMapping mapping)
        {
            inner_ = inner;
            mapping_ = mapping;
        }

        bool OnNamespaceDeclaration
        {
            get { return inner_.NodeType == XmlNodeType.Attribute && inner_.NamespaceURI == XmlnsNamespace; }
        }

        public override string NamespaceURI { get { return mapping_.FromWire(inner_.NamespaceURI); } }
        public override string Value { get { return OnNamespaceDeclaration ? mapping_.FromWire(inner_.Value) : inner_.Value; } }
        public override string LookupNamespace(string prefix) { return mapping_.FromWire(inner_.LookupNamespace(prefix)); }
        public override string GetAttribute(string name, string ns) { return inner_.GetAttribute(name, mapping_.ToWire(ns)); }
        public override bool MoveToAttribute(string name, string ns) { return inner_.MoveToAttribute(name, mapping_.ToWire(ns)); }

        // Bytes and typed values come from the inner reader, which knows their records.
        public override bool CanReadBinaryContent { get { return inner_.CanReadBinaryContent; } }
        public override int ReadContentAsBase64(byte[] buffer, int index, int count) { return inner_.ReadContentAsBase64(buffer, index, count); }
        public override int ReadElementContentAsBase64(byte[] buffer, int index, int count) { return inner_.ReadElementContentAsBase64(buffer, index, count); }
        public override byte[] ReadContentAsBase64() { return inner_.ReadContentAsBase64(); }
        public override byte[] ReadElementContentAsBase64() { return inner_.ReadElementContentAsBase64(); }
        public override bool TryGetBase64ContentLength(out int length) { return inner_.TryGetBase64ContentLength(out length); }
        public override DateTime ReadContentAsDateTime() { return inner_.ReadContentAsDateTime(); }
        public override decimal ReadContentAsDecimal() { return inner_.ReadContentAsDecimal(); }
        public override double ReadContentAsDouble() { return inner_.ReadContentAsDouble(); }
        public override long ReadContentAsLong() { return inner_.ReadContentAsLong(); }
        public override Guid ReadContentAsGuid() { return inner_.ReadContentAsGuid(); }
        public override UniqueId ReadContentAsUniqueId() { return inner_.ReadContentAsUniqueId(); }

        public override int AttributeCount { get { return inner_.AttributeCount; } }
        public override string BaseURI { get { return inner_.BaseURI; } }
        public override int Depth { get { return inner_.Depth; } }
        public override bool EOF { get { return inner_.EOF; } }
        public override bool HasValue { get { return inner_.HasValue; } }
        public override bool IsEmptyElement { get { return inner_.IsEmptyElement; } }
        public override string LocalName { get { return inner_.LocalName; } }
        public override XmlNameTable NameTable { get { return inner_.NameTable; } }
        public override XmlNodeType NodeType { get { return inner_.NodeType; } }
        public override string Prefix { get { return inner_.Prefix; } }
        public override ReadState ReadState { get { return inner_.ReadState; } }
        public override string GetAttribute(int i) { return inner_.GetAttribute(i); }
        public override string GetAttribute(string name) { return inner_.GetAttribute(name); }
        public override void MoveToAttribute(int i) { inner_.MoveToAttribute(i); }
        public override bool MoveToAttribute(string name) { return inner_.MoveToAttribute(name); }
        public override bool MoveToElement() { return inner_.MoveToElement(); }
        public override bool MoveToFirstAttribute() { return inner_.MoveToFirstAttribute(); }
        public override bool MoveToNextAttribute() { return inner_.MoveToNextAttribute(); }
        public override bool Read() { return inner_.Read(); }
        public override bool ReadAttributeValue() { return inner_.ReadAttributeValue(); }
        public override void ResolveEntity() { inner_.ResolveEntity(); }
        public override void Close() { inner_.Close(); }
    }
}
