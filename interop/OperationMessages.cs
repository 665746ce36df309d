// Request and reply messages of the contract's operations, built and read the way this
// stack's operation formatter does: the operation's element as the body, one element per
// parameter written by the data-contract serializer, and the addressing headers of a
// request-reply exchange on a session channel.
using System;
using System.Linq;
using System.Runtime.Serialization;
using System.ServiceModel;
using System.ServiceModel.Channels;
using System.Text;
using System.Xml;

namespace Tarn.Interop
{
    public sealed class OperationMessages
    {
        public const int MaxMessageSize = int.MaxValue;
        static readonly MessageVersion Version = MessageVersion.Soap12WSAddressing10;
        static readonly EndpointAddress AnonymousReplyTo =
            new EndpointAddress("http://www.w3.org/2005/08/addressing/anonymous");

        readonly NamespaceMapping mapping_;

        public OperationMessages(NamespaceMapping mapping)
        {
            mapping_ = mapping;
        }

        public NamespaceMapping Mapping { get { return mapping_; } }

        // The action and the body; a channel adds the addressing headers.
        public Message CreateRequest(Operation operation, object[] arguments)
        {
            var parts = operation.Parameters
                .Select((p, i) => new BodyPart(p.Name, p.ParameterType, arguments[i]))
                .ToArray();
            return Message.CreateMessage(Version, mapping_.RequestAction(operation),
                new OperationBodyWriter(operation.Name, parts, mapping_));
        }

        // Action, ProcId, MessageID, ReplyTo, To: the headers of a client's request, in its order.
        public Message CreateRequest(Operation operation, object[] arguments, uint procId,
                                     UniqueId messageId, Uri to)
        {
            Message request = CreateRequest(operation, arguments);
            request.Headers.Add(ProcIdHeader.Create(procId, mapping_));
            request.Headers.MessageId = messageId;
            request.Headers.ReplyTo = AnonymousReplyTo;
            request.Headers.To = to;
            return request;
        }

        // The action and the body; a channel adds RelatesTo.
        public Message CreateReply(Operation operation, object result)
        {
            var parts = operation.HasResult
                ? new[] { new BodyPart(operation.ResultElement, operation.ResultType, result) }
                : new BodyPart[0];
            return Message.CreateMessage(Version, mapping_.ReplyAction(operation),
                new OperationBodyWriter(operation.ResponseElement, parts, mapping_));
        }

        public Message CreateReply(Operation operation, object result, UniqueId relatesTo)
        {
            Message reply = CreateReply(operation, result);
            reply.Headers.RelatesTo = relatesTo;
            return reply;
        }

        public object[] ReadRequest(Operation operation, Message request)
        {
            Type[] types = operation.Parameters.Select(p => p.ParameterType).ToArray();
            string[] names = operation.Parameters.Select(p => p.Name).ToArray();
            return ReadBody(request, operation.Name, names, types);
        }

        // A fault reply throws it as a FaultException.
        public object ReadReply(Operation operation, Message reply)
        {
            if (reply.IsFault)
                throw new FaultException(MessageFault.CreateFault(reply, MaxMessageSize));
            if (!operation.HasResult) {
                ReadBody(reply, operation.ResponseElement, new string[0], new Type[0]);
                return null;
            }
            return ReadBody(reply, operation.ResponseElement, new[] { operation.ResultElement },
                            new[] { operation.ResultType })[0];
        }

        public static string DumpRequest(Operation operation, object[] arguments)
        {
            var dump = new StringBuilder();
            for (int i = 0; i < arguments.Length; i++)
                CanonicalDump.Append(dump, operation.Parameters[i].Name, arguments[i]);
            return dump.ToString();
        }

        public static string DumpReply(Operation operation, object result)
        {
            var dump = new StringBuilder();
            if (operation.HasResult)
                CanonicalDump.Append(dump, operation.ResultElement, result);
            return dump.ToString();
        }

        // A part that is missing takes its type's default; an element that is no part, or one
        // out of order, fails the read.
        object[] ReadBody(Message message, string wrapper, string[] names, Type[] types)
        {
            XmlDictionaryReader body = mapping_.Wrap(message.GetReaderAtBodyContents());
            var values = new object[names.Length];
            body.MoveToContent();
            bool empty = body.IsEmptyElement;
            body.ReadStartElement(wrapper, ContractNamespaces.Service);
            for (int i = 0; i < names.Length; i++) {
                if (!empty && body.IsStartElement(names[i], ContractNamespaces.Service))
                    values[i] = Serializer(types[i], names[i]).ReadObject(body, false);
                else
                    values[i] = types[i].IsValueType ? Activator.CreateInstance(types[i]) : null;
            }
            if (!empty) {
                if (body.MoveToContent() != XmlNodeType.EndElement)
                    throw new XmlException("unexpected element " + body.LocalName + " in " + wrapper);
                body.ReadEndElement();
            }
            return values;
        }

        static DataContractSerializer Serializer(Type type, string elementName)
        {
            return new DataContractSerializer(type, elementName, ContractNamespaces.Service);
        }

        struct BodyPart
        {
            public readonly string Name;
            public readonly Type Type;
            public readonly object Value;

            public BodyPart(string name, Type type, object value)
            {
                Name = name;
                Type = type;
                Value = value;
            }
        }

        sealed class OperationBodyWriter : BodyWriter
        {
            readonly string wrapper_;
            readonly BodyPart[] parts_;
            readonly NamespaceMapping mapping_;

            public OperationBodyWriter(string wrapper, BodyPart[] parts, NamespaceMapping mapping)
                : base(true)
            {
                wrapper_ = wrapper;
                parts_ = parts;
                mapping_ = mapping;
            }

            protected override void OnWriteBodyContents(XmlDictionaryWriter writer)
            {
                XmlDictionaryWriter mapped = mapping_.Wrap(writer);
                mapped.WriteStartElement(wrapper_, ContractNamespaces.Service);
                foreach (BodyPart part in parts_)
                    Serializer(part.Type, part.Name).WriteObject(mapped, part.Value);
                mapped.WriteEndElement();
                mapped.Flush();
            }
        }
    }
}
