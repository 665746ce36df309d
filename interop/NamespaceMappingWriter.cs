// A writer that puts the contract's declared namespace URIs on the wire under another host:
// element and attribute namespaces, namespace declarations and qualified names. Typed values
// pass straight through, so the inner writer keeps its own records for them.
using System;
using System.Collections.Generic;
using System.Xml;

namespace Tarn.Interop
{
    sealed class NamespaceMappingWriter : XmlDictionaryWriter
    {
        const string XmlnsNamespace = "http://www.w3.org/2000/xmlns/";

        readonly XmlDictionaryWriter inner_;
        readonly NamespaceMapping mapping_;
        // Mapped names stay dictionary strings, so a session writer still sends each once.
        readonly XmlDictionary dictionary_ = new XmlDictionary();
        readonly Dictionary<string, XmlDictionaryString> mapped_ = new Dictionary<string, XmlDictionaryString>();
        bool inNamespaceDeclaration_;

        public NamespaceMappingWriter(XmlDictionaryWriter inner, NamespaceMapping mapping)
        {
            inner_ = inner;
            mapping_ = mapping;
        }

        string Map(string uri) { return mapping_.ToWire(uri); }

        XmlDictionaryString Map(XmlDictionaryString uri)
        {
            if (uri == null)
                return null;
            string wire = mapping_.ToWire(uri.Value);
            if (wire == uri.Value)
                return uri;
            XmlDictionaryString mapped;
            if (!mapped_.TryGetValue(wire, out mapped))
                mapped_[wire] = mapped = dictionary_.Add(wire);
            return mapped;
        }

        static bool IsNamespaceDeclaration(string prefix, string localName, string ns)
        {
            return prefix == "xmlns" || (string.IsNullOrEmpty(prefix) && localName == "xmlns") ||
                   ns == XmlnsNamespace;
        }

        public override void WriteStartElement(string prefix, string localName, string ns)
        {
            inner_.WriteStartElement(prefix, localName, Map(ns));
        }

        public override void WriteStartElement(string prefix, XmlDictionaryString localName,
                                               XmlDictionaryString ns)
        {
            inner_.WriteStartElement(prefix, localName, Map(ns));
        }

        public override void WriteStartAttribute(string prefix, string localName, string ns)
        {
            inNamespaceDeclaration_ = IsNamespaceDeclaration(prefix, localName, ns);
            inner_.WriteStartAttribute(prefix, localName, Map(ns));
        }

        public override void WriteStartAttribute(string prefix, XmlDictionaryString localName,
                                                 XmlDictionaryString ns)
        {
            inNamespaceDeclaration_ = IsNamespaceDeclaration(prefix, localName.Value, ns == null ? null : ns.Value);
            inner_.WriteStartAttribute(prefix, localName, Map(ns));
        }

        public override void WriteEndAttribute()
        {
            inNamespaceDeclaration_ = false;
            inner_.WriteEndAttribute();
        }

        public override void WriteXmlnsAttribute(string prefix, string ns) { inner_.WriteXmlnsAttribute(prefix, Map(ns)); }
        public override void WriteXmlnsAttribute(string prefix, XmlDictionaryString ns) { inner_.WriteXmlnsAttribute(prefix, Map(ns)); }
        public override void WriteQualifiedName(string localName, string ns) { inner_.WriteQualifiedName(localName, Map(ns)); }
        public override void WriteQualifiedName(XmlDictionaryString localName, XmlDictionaryString ns) { inner_.WriteQualifiedName(localName, Map(ns)); }
        public override string LookupPrefix(string ns) { return inner_.LookupPrefix(Map(ns)); }

        public override void WriteString(string text)
        {
            inner_.WriteString(inNamespaceDeclaration_ ? Map(text) : text);
        }

        public override void WriteString(XmlDictionaryString text)
        {
            if (inNamespaceDeclaration_)
                inner_.WriteString(Map(text));
            else
                inner_.WriteString(text);
        }

        public override void WriteValue(bool value) { inner_.WriteValue(value); }
        public override void WriteValue(int value) { inner_.WriteValue(value); }
        public override void WriteValue(long value) { inner_.WriteValue(value); }
        public override void WriteValue(float value) { inner_.WriteValue(value); }
        public override void WriteValue(double value) { inner_.WriteValue(value); }
        public override void WriteValue(decimal value) { inner_.WriteValue(value); }
        public override void WriteValue(DateTime value) { inner_.WriteValue(value); }
        public override void WriteValue(Guid value) { inner_.WriteValue(value); }
        public override void WriteValue(TimeSpan value) { inner_.WriteValue(value); }
        public override void WriteValue(UniqueId value) { inner_.WriteValue(value); }
        public override void WriteBase64(byte[] buffer, int index, int count) { inner_.WriteBase64(buffer, index, count); }

        public override WriteState WriteState { get { return inner_.WriteState; } }
        public override void Flush() { inner_.Flush(); }
        public override void WriteCData(string text) { inner_.WriteCData(text); }
        public override void WriteCharEntity(char ch) { inner_.WriteCharEntity(ch); }
        public override void WriteChars(char[] buffer, int index, int count) { inner_.WriteChars(buffer, index, count); }
        public override void WriteComment(string text) { inner_.WriteComment(text); }
        public override void WriteDocType(string name, string pubid, string sysid, string subset) { inner_.WriteDocType(name, pubid, sysid, subset); }
        public override void WriteEndDocument() { inner_.WriteEndDocument(); }
        public override void WriteEndElement() { inner_.WriteEndElement(); }
        public override void WriteEntityRef(string name) { inner_.WriteEntityRef(name); }
        public override void WriteFullEndElement() { inner_.WriteFullEndElement(); }
        public override void WriteProcessingInstruction(string name, string text) { inner_.WriteProcessingInstruction(name, text); }
        public override void WriteRaw(char[] buffer, int index, int count) { inner_.WriteRaw(buffer, index, count); }
        public override void WriteRaw(string data) { inner_.WriteRaw(data); }
        public override void WriteStartDocument() { inner_.WriteStartDocument(); }
        public override void WriteStartDocument(bool standalone) { inner_.WriteStartDocument(standalone); }
        public override void WriteSurrogateCharEntity(char lowChar, char highChar) { inner_.WriteSurrogateCharEntity(lowChar, highChar); }
        public override void WriteWhitespace(string ws) { inner_.WriteWhitespace(ws); }
    }
}
