// Which special answer a request asks the test service for. A test selects one by putting
// its marker text in any ID list of the request (as UTF-16LE or UTF-8) or in any string
// argument, or, for operations with neither, by the data-source id cafe0000-0000-0000-0000-00000000000N
// (N the case's number) or by GetLocalizedNSEString's idString -N.
using System;
using System.Linq;
using System.Text;

namespace Tarn.Interop
{
    public enum TestCase
    {
        None = 0,
        FaultWithReason = 1,   // "fault-reason": a fault whose reason is FaultReason
        FaultWithoutReason = 2,// "fault-empty": a fault with an empty reason
        NilResult = 3,         // "nil-result": a nil string, list or record
        NilDate = 4,           // "nil-date": items whose LastModifiedDate is nil
        UnsupportedType = 5,   // "type-8": a typed value of Type 8
        LongName = 6,          // "long-name": a file descriptor name of 260 characters
        NilLists = 7,          // "nil-lists": a command result Success with nil lists
        StatusAsync = 8,       // "status-async": a command result Async
        StatusFailure = 9,     // "status-failure": a command result Failure
    }

    public static class TestCases
    {
        public const string FaultReason = "The item no longer exists: élément 42";

        static readonly string[] Markers = {
            null, "fault-reason", "fault-empty", "nil-result", "nil-date", "type-8", "long-name",
            "nil-lists", "status-async", "status-failure",
        };

        public static string Marker(TestCase testCase) { return Markers[(int)testCase]; }

        public static TestCase Parse(string marker)
        {
            int index = Array.IndexOf(Markers, marker);
            if (index <= 0)
                throw new ArgumentException("unknown test case: " + marker);
            return (TestCase)index;
        }

        public static TestCase Find(object[] arguments)
        {
            for (int n = 1; n < Markers.Length; n++) {
                var testCase = (TestCase)n;
                if (arguments.Any(argument => Selects(argument, testCase)))
                    return testCase;
            }
            return TestCase.None;
        }

        public static Guid DataSourceId(TestCase testCase)
        {
            return new Guid("cafe0000-0000-0000-0000-" + ((int)testCase).ToString("x12"));
        }

        static bool Selects(object argument, TestCase testCase)
        {
            string marker = Marker(testCase);
            if (argument is string)
                return ((string)argument).Contains(marker);
            if (argument is Guid)
                return (Guid)argument == DataSourceId(testCase);
            var list = argument as ShellIdListAbsoluteWcf;
            if (list != null)
                return Contains(list.Value, marker);
            var child = argument as ShellItemIdChildWcf;
            if (child != null)
                return Contains(child.Value, marker);
            var children = argument as ShellItemIdChildWcf[];
            if (children != null)
                return children.Any(c => c != null && Contains(c.Value, marker));
            var lists = argument as ShellIdListAbsoluteWcf[];
            return lists != null && lists.Any(l => l != null && Contains(l.Value, marker));
        }

        static bool Contains(byte[] bytes, string marker)
        {
            if (bytes == null)
                return false;
            return IndexOf(bytes, Encoding.Unicode.GetBytes(marker)) >= 0 ||
                   IndexOf(bytes, Encoding.UTF8.GetBytes(marker)) >= 0;
        }

        static int IndexOf(byte[] haystack, byte[] needle)
        {
            for (int i = 0; i + needle.Length <= haystack.Length; i++) {
                int j = 0;
                while (j < needle.Length && haystack[i + j] == needle[j])
                    j++;
                if (j == needle.Length)
                    return i;
            }
            return -1;
        }
    }
}
