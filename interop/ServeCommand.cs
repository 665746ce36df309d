// The serve command: hosts the test service on a net.tcp address until its standard input
// ends (SIGTERM ends the process as well). Prints "ready" once it listens.
using System;
using System.IO;
using System.ServiceModel;

namespace Tarn.Interop
{
    public static class ServeCommand
    {
        static readonly TimeSpan CloseTimeout = TimeSpan.FromSeconds(5);

        public static int Run(NamespaceMapping mapping, string address)
        {
            var host = new ServiceHost(new TestService(mapping));
            host.AddServiceEndpoint(typeof(IShellDataSourceService), PeerBinding.Create(), new Uri(address));
            host.Description.Behaviors.Add(new FaultReasonErrorHandler());
            host.Open();
            Console.Out.WriteLine("ready");
            Console.Out.Flush();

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
