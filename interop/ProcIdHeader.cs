// The ProcId header every request carries: the caller's process id as an unsigned int in
// the service namespace, not must-understand.
using System.ServiceModel.Channels;

namespace Tarn.Interop
{
    public static class ProcIdHeader
    {
        public const string Name = "ProcId";

        public static MessageHeader Create(uint procId, NamespaceMapping mapping)
        {
            return MessageHeader.CreateHeader(Name, mapping.ServiceNamespace, procId);
        }

        // The value a request carried, or null when it carried none.
        public static uint? Find(MessageHeaders headers, NamespaceMapping mapping)
        {
            int index = headers.FindHeader(Name, mapping.ServiceNamespace);
            if (index < 0)
                return null;
            return headers.GetHeader<uint>(index);
        }
    }
}
