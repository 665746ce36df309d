// The commands that work on messages without a network: writing the reference messages,
// decoding one message, and timing the decode of a GetChildren reply.
using System;
using System.Diagnostics;
using System.IO;
using System.ServiceModel;
using System.ServiceModel.Channels;
using System.Text;
using System.Xml;

namespace Tarn.Interop
{
    public sealed class MessageTool
    {
        static readonly UTF8Encoding Utf8 = new UTF8Encoding(false);

        readonly NamespaceMapping mapping_;
        readonly OperationMessages messages_;

        public MessageTool(NamespaceMapping mapping)
        {
            mapping_ = mapping;
            messages_ = new OperationMessages(mapping);
        }

        // For every operation: <Operation>.request.bin and .response.bin, each with its dump
        // beside it as .txt. The reply is the test service's answer to the sample request.
        public int WriteMessages(string directory)
        {
            Directory.CreateDirectory(directory);
            var service = new TestService(mapping_);
            for (int index = 0; index < Operation.All.Count; index++) {
                Operation operation = Operation.All[index];
                object[] arguments = SampleRequests.For(operation);
                var messageId = new UniqueId(new Guid(index + 1, 0x7a72, 0x4e11, 0x80, 0, 0, 0, 0, 0, 0, 0));
                Message request = messages_.CreateRequest(operation, arguments, SampleRequests.ProcId,
                                                          messageId, SampleRequests.Endpoint);
                Write(directory, operation.Name + ".request", SessionEnvelope.Write(request, false),
                      OperationMessages.DumpRequest(operation, arguments));

                object result = operation.Method.Invoke(service, arguments);
                Message reply = messages_.CreateReply(operation, result, messageId);
                Write(directory, operation.Name + ".response", SessionEnvelope.Write(reply, true),
                      OperationMessages.DumpReply(operation, result));
            }
            return 0;
        }

        static void Write(string directory, string name, byte[] message, string dump)
        {
            File.WriteAllBytes(Path.Combine(directory, name + ".bin"), message);
            File.WriteAllText(Path.Combine(directory, name + ".txt"), dump, Utf8);
        }

        // Prints the dump of one message read from standard input; a fault reply prints its
        // code and reason as Fault.Code and Fault.Reason.
        public int Decode(string operationName, string direction)
        {
            Operation operation = Operation.Find(operationName);
            byte[] payload = ReadAll(Console.OpenStandardInput());
            string dump;
            if (direction == "request") {
                Message request = SessionEnvelope.Read(payload, true);
                ExpectAction(request, mapping_.RequestAction(operation));
                dump = OperationMessages.DumpRequest(operation, messages_.ReadRequest(operation, request));
            } else if (direction == "response") {
                Message reply = SessionEnvelope.Read(payload, false);
                if (!reply.IsFault)
                    ExpectAction(reply, mapping_.ReplyAction(operation));
                dump = DecodeReply(operation, reply);
            } else {
                throw new ArgumentException("direction must be request or response: " + direction);
            }
            WriteStandardOutput(dump);
            return 0;
        }

        static void ExpectAction(Message message, string action)
        {
            if (message.Headers.Action != action)
                throw new XmlException("action " + message.Headers.Action + " where " + action + " was expected");
        }

        string DecodeReply(Operation operation, Message reply)
        {
            try {
                return OperationMessages.DumpReply(operation, messages_.ReadReply(operation, reply));
            } catch (FaultException fault) {
                var dump = new StringBuilder();
                CanonicalDump.Append(dump, "Fault.Code", fault.Code.Name);
                CanonicalDump.Append(dump, "Fault.Reason", fault.Reason.GetMatchingTranslation().Text);
                return dump.ToString();
            }
        }

        // Decodes the GetChildren reply in a file the given number of times, each as the first
        // message of a fresh session, and prints the rates.
        public int BenchDecode(string file, int iterations)
        {
            if (iterations <= 0)
                throw new ArgumentException("iterations must be positive");
            Operation operation = Operation.Find("GetChildren");
            byte[] payload = File.ReadAllBytes(file);
            long items = 0;
            var clock = Stopwatch.StartNew();
            for (int i = 0; i < iterations; i++) {
                var children = (ShellItemWcf[])messages_.ReadReply(operation, SessionEnvelope.Read(payload, false));
                items += children == null ? 0 : children.Length;
            }
            double seconds = clock.Elapsed.TotalSeconds;
            WriteStandardOutput(string.Format("items_per_second={0:F0}\nbytes_per_second={1:F0}\n",
                                              items / seconds, (double)payload.Length * iterations / seconds));
            return 0;
        }

        static byte[] ReadAll(Stream stream)
        {
            var bytes = new MemoryStream();
            stream.CopyTo(bytes);
            return bytes.ToArray();
        }

        static void WriteStandardOutput(string text)
        {
            byte[] bytes = Utf8.GetBytes(text);
            using (Stream output = Console.OpenStandardOutput())
                output.Write(bytes, 0, bytes.Length);
        }
    }
}
