// The contract's namespaces under the host chosen at run time.
//
// The contract types are declared under the default host (attributes need constants);
// another host is applied by rewriting the namespace URIs between the serializers and the
// message.
using System;
using System.Xml;

namespace Tarn.Interop
{
    public sealed class NamespaceMapping
    {
        public static readonly NamespaceMapping Default = new NamespaceMapping(ContractNamespaces.DefaultHost);

        readonly string host_;

        public NamespaceMapping(string host)
        {
            if (string.IsNullOrEmpty(host) || host.IndexOfAny(new[] { '/', '?', '#' }) >= 0)
                throw new ArgumentException("not a host name: " + host);
            host_ = host;
        }

        public bool IsDefault { get { return host_ == ContractNamespaces.DefaultHost; } }

        public string ServiceNamespace { get { return ToWire(ContractNamespaces.Service); } }

        public string RequestAction(Operation operation)
        {
            return ToWire(ContractNamespaces.ActionPrefix + operation.Name);
        }

        public string ReplyAction(Operation operation)
        {
            return RequestAction(operation) + "Response";
        }

        // A declared URI as it travels.
        public string ToWire(string declared)
        {
            return Swap(declared, "http://" + ContractNamespaces.DefaultHost + "/", "http://" + host_ + "/");
        }

        // A URI that travelled as the declared one.
        public string FromWire(string wire)
        {
            return Swap(wire, "http://" + host_ + "/", "http://" + ContractNamespaces.DefaultHost + "/");
        }

        public XmlDictionaryWriter Wrap(XmlDictionaryWriter writer)
        {
            return IsDefault ? writer : new NamespaceMappingWriter(writer, this);
        }

        public XmlDictionaryReader Wrap(XmlDictionaryReader reader)
        {
            return IsDefault ? reader : new NamespaceMappingReader(reader, this);
        }

        static string Swap(string uri, string from, string to)
        {
            return uri != null && uri.StartsWith(from, StringComparison.Ordinal)
                ? to + uri.Substring(from.Length)
                : uri;
        }
    }
}
