// The contract's operations as the messages see them: name, parameters in order, result.
using System;
using System.Collections.Generic;
using System.Linq;
using System.Reflection;

namespace Tarn.Interop
{
    public sealed class Operation
    {
        public static readonly IReadOnlyList<Operation> All = typeof(IShellDataSourceService)
            .GetMethods()
            .OrderBy(method => method.MetadataToken)  // declaration order: the contract's own
            .Select(method => new Operation(method))
            .ToList();

        public readonly MethodInfo Method;
        public readonly ParameterInfo[] Parameters;

        Operation(MethodInfo method)
        {
            Method = method;
            Parameters = method.GetParameters();
        }

        public string Name { get { return Method.Name; } }
        public bool HasResult { get { return Method.ReturnType != typeof(void); } }
        public Type ResultType { get { return Method.ReturnType; } }
        public string ResponseElement { get { return Name + "Response"; } }
        public string ResultElement { get { return Name + "Result"; } }

        public static Operation Find(string name)
        {
            Operation operation = All.FirstOrDefault(o => o.Name == name);
            if (operation == null)
                throw new ArgumentException("unknown operation: " + name);
            return operation;
        }
    }
}
