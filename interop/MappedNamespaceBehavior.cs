// Puts an endpoint's contract on the wire under another namespace host: its operations are
// chosen by their mapped actions and their messages are built and read by OperationMessages,
// which maps the namespaces, in place of this stack's own formatter, which knows only the
// declared ones.
using System;
using System.Linq;
using System.ServiceModel;
using System.ServiceModel.Channels;
using System.ServiceModel.Description;
using System.ServiceModel.Dispatcher;

namespace Tarn.Interop
{
    public sealed class MappedNamespaceBehavior : IEndpointBehavior, IDispatchOperationSelector
    {
        readonly NamespaceMapping mapping_;

        MappedNamespaceBehavior(NamespaceMapping mapping)
        {
            mapping_ = mapping;
        }

        // Nothing changes under the default host.
        public static void Apply(ServiceEndpoint endpoint, NamespaceMapping mapping)
        {
            if (mapping.IsDefault)
                return;
            var messages = new OperationMessages(mapping);
            foreach (OperationDescription description in endpoint.Contract.Operations) {
                description.Behaviors.Remove<DataContractSerializerOperationBehavior>();
                description.Behaviors.Add(new MappedFormatter(Operation.Find(description.Name), messages));
            }
            endpoint.Behaviors.Add(new MappedNamespaceBehavior(mapping));
        }

        // An unknown action goes to Ping, whose formatter rejects it with a fault: left
        // unselected, this stack's dispatcher would never answer it.
        public string SelectOperation(ref Message message)
        {
            string action = message.Headers.Action;
            Operation operation = Operation.All.FirstOrDefault(o => mapping_.RequestAction(o) == action);
            return operation == null ? "Ping" : operation.Name;
        }

        public void ApplyDispatchBehavior(ServiceEndpoint endpoint, EndpointDispatcher dispatcher)
        {
            dispatcher.ContractFilter = new MatchAllMessageFilter();
            dispatcher.DispatchRuntime.OperationSelector = this;
        }

        public void ApplyClientBehavior(ServiceEndpoint endpoint, ClientRuntime runtime) { }
        public void AddBindingParameters(ServiceEndpoint endpoint, BindingParameterCollection parameters) { }
        public void Validate(ServiceEndpoint endpoint) { }

        sealed class MappedFormatter : IOperationBehavior, IDispatchMessageFormatter, IClientMessageFormatter
        {
            readonly Operation operation_;
            readonly OperationMessages messages_;

            public MappedFormatter(Operation operation, OperationMessages messages)
            {
                operation_ = operation;
                messages_ = messages;
            }

            public void DeserializeRequest(Message request, object[] parameters)
            {
                if (request.Headers.Action != messages_.Mapping.RequestAction(operation_))
                    throw new ActionNotSupportedException("no operation has the action " + request.Headers.Action);
                object[] arguments = messages_.ReadRequest(operation_, request);
                Array.Copy(arguments, parameters, arguments.Length);
            }

            public Message SerializeReply(MessageVersion version, object[] parameters, object result)
            {
                return messages_.CreateReply(operation_, result);
            }

            public Message SerializeRequest(MessageVersion version, object[] parameters)
            {
                return messages_.CreateRequest(operation_, parameters);
            }

            public object DeserializeReply(Message reply, object[] parameters)
            {
                return messages_.ReadReply(operation_, reply);
            }

            public void ApplyDispatchBehavior(OperationDescription description, DispatchOperation dispatch)
            {
                dispatch.Formatter = this;
            }

            public void ApplyClientBehavior(OperationDescription description, ClientOperation client)
            {
                client.Formatter = this;
            }

            public void AddBindingParameters(OperationDescription description, BindingParameterCollection parameters) { }
            public void Validate(OperationDescription description) { }
        }
    }
}
