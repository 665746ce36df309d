// TarnWcfPeer: an independent peer for the data-source service's contract on this
// machine's WCF stack.
//
//   messages DIR                  writes the reference request and reply of every operation
//   decode OPERATION request|response
//                                 prints the dump of one message read from standard input
//   bench-decode FILE ITERATIONS  times the decode of a GetChildren reply
//   serve ADDRESS [LISTEN]        hosts the test service on a net.tcp address (listening on
//                                 LISTEN when a relay forwards ADDRESS's connections there)
//   client ADDRESS [CASE]         calls every operation of a service
// Option, before the command: --namespace-host HOST (default www.venmark.com).
using System;
using System.Collections.Generic;

namespace Tarn.Interop
{
    public static class Program
    {
        const string Usage =
            "usage: TarnWcfPeer.exe [--namespace-host HOST] messages DIR | decode OPERATION request|response |\n" +
            "       bench-decode FILE ITERATIONS | serve ADDRESS [LISTEN] | client ADDRESS [CASE]";

        public static int Main(string[] args)
        {
            try {
                var arguments = new List<string>(args);
                var mapping = NamespaceMapping.Default;
                if (arguments.Count >= 2 && arguments[0] == "--namespace-host") {
                    mapping = new NamespaceMapping(arguments[1]);
                    arguments.RemoveRange(0, 2);
                }
                return Run(mapping, arguments);
            } catch (Exception failure) {
                Console.Error.WriteLine(failure);
                return 1;
            }
        }

        static int Run(NamespaceMapping mapping, List<string> arguments)
        {
            string command = arguments.Count > 0 ? arguments[0] : "";
            if (command == "messages" && arguments.Count == 2)
                return new MessageTool(mapping).WriteMessages(arguments[1]);
            if (command == "decode" && arguments.Count == 3)
                return new MessageTool(mapping).Decode(arguments[1], arguments[2]);
            if (command == "bench-decode" && arguments.Count == 3)
                return new MessageTool(mapping).BenchDecode(arguments[1], int.Parse(arguments[2]));
            if (command == "serve" && (arguments.Count == 2 || arguments.Count == 3))
                return ServeCommand.Run(mapping, arguments[1], arguments.Count == 3 ? arguments[2] : arguments[1]);
            if (command == "client" && arguments.Count == 2)
                return ClientCommand.Run(mapping, arguments[1], TestCase.None);
            if (command == "client" && arguments.Count == 3)
                return ClientCommand.Run(mapping, arguments[1], TestCases.Parse(arguments[2]));
            Console.Error.WriteLine(Usage);
            return 2;
        }
    }
}
