// Answers an operation's failure with a fault that keeps its reason text: code Sender, the
// exception's message as the reason (empty when it is empty). Without it this stack sends a
// generic internal-error fault and the text is lost.
using System;
using System.Collections.ObjectModel;
using System.ServiceModel;
using System.ServiceModel.Channels;
using System.ServiceModel.Description;
using System.ServiceModel.Dispatcher;

namespace Tarn.Interop
{
    public sealed class FaultReasonErrorHandler : IErrorHandler, IServiceBehavior
    {
        public const string FaultAction = "http://www.w3.org/2005/08/addressing/soap/fault";
        public const string ReasonLanguage = "en-US";

        public bool HandleError(Exception error)
        {
            return true;
        }

        public void ProvideFault(Exception error, MessageVersion version, ref Message fault)
        {
            Exception cause = error is System.Reflection.TargetInvocationException && error.InnerException != null
                ? error.InnerException
                : error;
            if (!(cause is TestFault))
                Console.Error.WriteLine("operation failed: {0}", cause);
            var reason = new FaultReason(new FaultReasonText(cause.Message ?? "", ReasonLanguage));
            MessageFault content = MessageFault.CreateFault(new FaultCode("Sender"), reason);
            fault = Message.CreateMessage(version, content, FaultAction);
        }

        public void ApplyDispatchBehavior(ServiceDescription description, ServiceHostBase host)
        {
            foreach (ChannelDispatcherBase dispatcher in host.ChannelDispatchers)
                ((ChannelDispatcher)dispatcher).ErrorHandlers.Add(this);
        }

        public void AddBindingParameters(ServiceDescription description, ServiceHostBase host,
            Collection<ServiceEndpoint> endpoints, BindingParameterCollection parameters)
        {
        }

        public void Validate(ServiceDescription description, ServiceHostBase host)
        {
        }
    }
}
