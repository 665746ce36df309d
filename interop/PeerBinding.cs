// The binding both ends of the peer use: net.tcp, binary XML with a session dictionary,
// no transport security (this stack sends plain text even when asked for Windows security),
// and no limit below the message size the channel allows.
using System;
using System.ServiceModel;
using System.Xml;

namespace Tarn.Interop
{
    public static class PeerBinding
    {
        public static NetTcpBinding Create()
        {
            var binding = new NetTcpBinding(SecurityMode.None) {
                MaxReceivedMessageSize = int.MaxValue,
                MaxBufferSize = int.MaxValue,
                OpenTimeout = TimeSpan.FromSeconds(10),
                SendTimeout = TimeSpan.FromMinutes(2),
                ReceiveTimeout = TimeSpan.FromMinutes(10),
            };
            XmlDictionaryReaderQuotas.Max.CopyTo(binding.ReaderQuotas);
            return binding;
        }
    }
}
