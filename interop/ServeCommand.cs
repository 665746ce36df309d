// The serve command: hosts the test service on a net.tcp address until its standard input
// ends (SIGTERM ends the process as well). Prints "ready" once it listens. Clients name the
// address in their via and To; the service listens there, or on another address where a relay
// in front forwards the connections.
using System;
using System.IO;
using System.ServiceModel;
using System.ServiceModel.Description;

namespace Tarn.Interop
{
    public static class ServeCommand
    {
        static readonly TimeSpan CloseTimeout = TimeSpan.FromSeconds(5);

        public static int Run(NamespaceMapping mapping, string address, string listenAddress)
        {
            var host = new ServiceHost(new TestService(mapping));
            ServiceEndpoint endpoint = host.AddServiceEndpoint(typeof(IShellDataSourceService), PeerBinding.Create(),
                                                               new Uri(address), new Uri(listenAddress));
            MappedNamespaceBehavior.Apply(endpoint, mapping);
            host.Description.Behaviors.Add(new FaultReasonErrorHandler());
            host.Open();
            Console.Out.WriteLine("ready");
            Console.Out.Flush();
            // This stack's dispatcher prints the exceptions of failed calls on standard output,
            // which carries nothing after "ready": they belong with the log, and a reader that
            // stops at "ready" must never see the service block on a full pipe.
            Console.SetOut(Console.Error);

            Stream input = Console.OpenStandardInput();
            var buffer = new byte[4096];
            while (input.Read(buffer, 0, buffer.Length) > 0) {
            }
            try {
                host.Close(CloseTimeout);
            } catch (Exception failure) {
                Console.Error.WriteLine("close failed: {0}", failure.Message);
                host.Abort();
            }
            return 0;
        }
    }
}
