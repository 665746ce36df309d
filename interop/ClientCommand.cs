// The client command: calls every operation of a service once with the sample arguments
// (asking the test service for a test case where one is given), each on a fresh channel
// with the ProcId header, and prints one line per operation:
//   <Operation> ok <dump lines joined by spaces>
//   <Operation> fault <reason>
//   <Operation> error <message>      (a transport or protocol failure)
// Exits 0 when no call ended in an error.
using System;
using System.Diagnostics;
using System.Reflection;
using System.ServiceModel;
using System.ServiceModel.Channels;
using System.Threading.Tasks;

namespace Tarn.Interop
{
    public static class ClientCommand
    {
        // Far beyond an open on a loaded machine: only a connection left without its ack waits
        // it out.
        static readonly TimeSpan OpenTimeout = TimeSpan.FromSeconds(15);
        const int OpenAttempts = 3;
        static readonly TimeSpan CloseTimeout = TimeSpan.FromSeconds(5);

        public static int Run(NamespaceMapping mapping, string address, TestCase testCase)
        {
            uint procId = (uint)Process.GetCurrentProcess().Id;
            int errors = 0;
            foreach (Operation operation in Operation.All) {
                string outcome = Call(new EndpointAddress(address), operation, SampleRequests.For(operation, testCase),
                                      procId, mapping);
                if (outcome.StartsWith("error ", StringComparison.Ordinal))
                    errors++;
                Console.Out.WriteLine(operation.Name + " " + outcome);
            }
            Console.Out.Flush();
            return errors == 0 ? 0 : 1;
        }

        static string Call(EndpointAddress address, Operation operation, object[] arguments, uint procId,
                           NamespaceMapping mapping)
        {
            ChannelFactory<IShellDataSourceService> factory = null;
            IShellDataSourceService channel = null;
            string outcome;
            try {
                channel = Open(address, mapping, out factory);
                using (new OperationContextScope((IClientChannel)channel)) {
                    OperationContext.Current.OutgoingMessageHeaders.Add(ProcIdHeader.Create(procId, mapping));
                    object result = operation.Method.Invoke(channel, arguments);
                    outcome = ("ok " + OperationMessages.DumpReply(operation, result).Replace('\n', ' ')).TrimEnd();
                }
            } catch (TargetInvocationException call) when (call.InnerException is FaultException) {
                outcome = "fault " + ((FaultException)call.InnerException).Reason.GetMatchingTranslation().Text;
            } catch (Exception failure) {
                Exception cause = failure is TargetInvocationException && failure.InnerException != null
                    ? failure.InnerException
                    : failure;
                outcome = "error " + cause.GetType().Name + ": " + cause.Message.Replace('\n', ' ');
            }
            Close(channel, factory);
            return outcome;
        }

        // A session that answered, even with a fault or an error, is closed as usual: this
        // stack's service copes badly with connections that are merely dropped.
        static void Close(IShellDataSourceService channel, ChannelFactory<IShellDataSourceService> factory)
        {
            if (factory == null)
                return;
            try {
                if (channel != null)
                    ((IClientChannel)channel).Close(CloseTimeout);
                factory.Close(CloseTimeout);
            } catch (Exception) {
                factory.Abort();
            }
        }

        // An open channel on a factory of its own (aborting a channel of this stack disposes its
        // factory). Now and then this stack's service leaves a new connection without its
        // preamble ack, and the open waits for it whatever its timeout says: the wait is
        // bounded here, and a new connection gets its ack.
        static IShellDataSourceService Open(EndpointAddress address, NamespaceMapping mapping,
                                            out ChannelFactory<IShellDataSourceService> factory)
        {
            for (int attempt = 1; ; attempt++) {
                factory = new ChannelFactory<IShellDataSourceService>(PeerBinding.Create(), address);
                MappedNamespaceBehavior.Apply(factory.Endpoint, mapping);
                IShellDataSourceService channel = factory.CreateChannel();
                var client = (IClientChannel)channel;
                Task open = Task.Run(() => client.Open(OpenTimeout));
                try {
                    if (open.Wait(OpenTimeout))
                        return channel;
                } catch (AggregateException failure) {
                    throw failure.InnerException;
                }
                factory.Abort();
                if (attempt == OpenAttempts)
                    throw new TimeoutException("no preamble ack from " + address);
            }
        }
    }
}
