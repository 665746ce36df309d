// The namespace URIs of the data-source service's contract.
//
// Attributes need constants, so the contract is declared under the default host; a different
// host chosen at run time is applied by NamespaceMapping around the serializers.
namespace Tarn.Interop
{
    public static class ContractNamespaces
    {
        public const string DefaultHost = "www.venmark.com";
        public const string Service = "http://" + DefaultHost + "/ws/2014/02/11/Tarn";
        public const string CommandStatus = "http://" + DefaultHost + "/ws/FelsparService/v1";
        public const string ColumnEnumerations =
            "http://schemas.datacontract.org/2004/07/Tarn.Server.Core.Service";
        public const string Arrays = "http://schemas.microsoft.com/2003/10/Serialization/Arrays";
        public const string ContractName = "IShellDataSourceService";

        // Service + "/IShellDataSourceService/"; every action is this followed by the operation.
        public const string ActionPrefix = Service + "/" + ContractName + "/";
    }
}
