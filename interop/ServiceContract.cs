// The data-source service's contract: its 38 operations in the contract's own order.
//
// Every request carries the ProcId header (see ProcIdHeader); parameter names are the
// element names of the request body.
using System;
using System.ServiceModel;

namespace Tarn.Interop
{
    [ServiceContract(Name = ContractNamespaces.ContractName, Namespace = ContractNamespaces.Service)]
    public interface IShellDataSourceService
    {
        [OperationContract(Action = ContractNamespaces.ActionPrefix + "GetWorkspaceLocation",
            ReplyAction = ContractNamespaces.ActionPrefix + "GetWorkspaceLocationResponse")]
        string GetWorkspaceLocation(Guid dataSourceId, ShellIdListAbsoluteWcf dataSourcePidl);

        [OperationContract(Action = ContractNamespaces.ActionPrefix + "GetChildren",
            ReplyAction = ContractNamespaces.ActionPrefix + "GetChildrenResponse")]
        ShellItemWcf[] GetChildren(Guid dataSourceId, long hWnd, ShellIdListAbsoluteWcf idList, uint grfFlags);

        [OperationContract(Action = ContractNamespaces.ActionPrefix + "OnNewItemPidls",
            ReplyAction = ContractNamespaces.ActionPrefix + "OnNewItemPidlsResponse")]
        void OnNewItemPidls(Guid dataSourceId, ShellIdListAbsoluteWcf[] pidls);

        [OperationContract(Action = ContractNamespaces.ActionPrefix + "CompareTo",
            ReplyAction = ContractNamespaces.ActionPrefix + "CompareToResponse")]
        int CompareTo(Guid dataSourceId, ShellIdListAbsoluteWcf item1, ShellIdListAbsoluteWcf item2, int columnIndex);

        [OperationContract(Action = ContractNamespaces.ActionPrefix + "OnChangeName",
            ReplyAction = ContractNamespaces.ActionPrefix + "OnChangeNameResponse")]
        ShellItemWcf OnChangeName(Guid dataSourceId, ShellIdListAbsoluteWcf item, string name, long hWnd);

        [OperationContract(Action = ContractNamespaces.ActionPrefix + "OnRename",
            ReplyAction = ContractNamespaces.ActionPrefix + "OnRenameResponse")]
        bool OnRename(Guid dataSourceId, ShellIdListAbsoluteWcf folder, ShellItemIdChildWcf[] children, long hWnd);

        [OperationContract(Action = ContractNamespaces.ActionPrefix + "OnDelete",
            ReplyAction = ContractNamespaces.ActionPrefix + "OnDeleteResponse")]
        bool OnDelete(Guid dataSourceId, ShellIdListAbsoluteWcf folder, ShellItemIdChildWcf[] children, long hWnd);

        [OperationContract(Action = ContractNamespaces.ActionPrefix + "OnCut",
            ReplyAction = ContractNamespaces.ActionPrefix + "OnCutResponse")]
        bool OnCut(Guid dataSourceId, ShellIdListAbsoluteWcf folder, ShellItemIdChildWcf[] children, long hWnd);

        [OperationContract(Action = ContractNamespaces.ActionPrefix + "OnCopy",
            ReplyAction = ContractNamespaces.ActionPrefix + "OnCopyResponse")]
        bool OnCopy(Guid dataSourceId, ShellIdListAbsoluteWcf folder, ShellItemIdChildWcf[] children, long hWnd);

        [OperationContract(Action = ContractNamespaces.ActionPrefix + "OnPaste",
            ReplyAction = ContractNamespaces.ActionPrefix + "OnPasteResponse")]
        bool OnPaste(Guid dataSourceId, ShellIdListAbsoluteWcf folder, ShellItemIdChildWcf[] children, long hWnd);

        [OperationContract(Action = ContractNamespaces.ActionPrefix + "GetMenuItems",
            ReplyAction = ContractNamespaces.ActionPrefix + "GetMenuItemsResponse")]
        ShellGetMenuItemsResultWcf GetMenuItems(Guid dataSourceId, ShellIdListAbsoluteWcf folder, ShellItemIdChildWcf[] children, uint flags, int index, int maxMenuItemsAvailable);

        [OperationContract(Action = ContractNamespaces.ActionPrefix + "OnExecuteMenuItem",
            ReplyAction = ContractNamespaces.ActionPrefix + "OnExecuteMenuItemResponse")]
        ShellCommandResultWcf OnExecuteMenuItem(Guid dataSourceId, ShellIdListAbsoluteWcf folder, ShellGetMenuItemsMenuWcf menuItem, ShellItemIdChildWcf[] children, long hWnd, byte[] context);

        [OperationContract(Action = ContractNamespaces.ActionPrefix + "HasThumbnailProvider",
            ReplyAction = ContractNamespaces.ActionPrefix + "HasThumbnailProviderResponse")]
        bool HasThumbnailProvider(Guid dataSourceId);

        [OperationContract(Action = ContractNamespaces.ActionPrefix + "GetThumbnail",
            ReplyAction = ContractNamespaces.ActionPrefix + "GetThumbnailResponse")]
        ShellGetThumbnailResultWcf GetThumbnail(Guid dataSourceId, ShellIdListAbsoluteWcf item, uint cx);

        [OperationContract(Action = ContractNamespaces.ActionPrefix + "GetShellColumns",
            ReplyAction = ContractNamespaces.ActionPrefix + "GetShellColumnsResponse")]
        ShellColumnWcf[] GetShellColumns(Guid dataSourceId);

        [OperationContract(Action = ContractNamespaces.ActionPrefix + "GetColumnValues",
            ReplyAction = ContractNamespaces.ActionPrefix + "GetColumnValuesResponse")]
        ShellItemPropertyValues[] GetColumnValues(Guid dataSourceId, ShellIdListAbsoluteWcf folder, ShellItemIdChildWcf[] children, ShellPropertyKeyWcf[] keys);

        [OperationContract(Action = ContractNamespaces.ActionPrefix + "GetToolTip",
            ReplyAction = ContractNamespaces.ActionPrefix + "GetToolTipResponse")]
        string GetToolTip(Guid dataSourceId, ShellIdListAbsoluteWcf item);

        [OperationContract(Action = ContractNamespaces.ActionPrefix + "GetNameFromPropertyKey",
            ReplyAction = ContractNamespaces.ActionPrefix + "GetNameFromPropertyKeyResponse")]
        string GetNameFromPropertyKey(Guid dataSourceId, ShellPropertyKeyWcf key);

        [OperationContract(Action = ContractNamespaces.ActionPrefix + "DragEnter",
            ReplyAction = ContractNamespaces.ActionPrefix + "DragEnterResponse")]
        uint DragEnter(Guid dataSourceId, ShellIdListAbsoluteWcf folder, ShellItemIdChildWcf child, DragEventArgsWcf e);

        [OperationContract(Action = ContractNamespaces.ActionPrefix + "DragOver",
            ReplyAction = ContractNamespaces.ActionPrefix + "DragOverResponse")]
        uint DragOver(Guid dataSourceId, ShellIdListAbsoluteWcf folder, ShellItemIdChildWcf child, DragEventArgsWcf e);

        [OperationContract(Action = ContractNamespaces.ActionPrefix + "DragDrop",
            ReplyAction = ContractNamespaces.ActionPrefix + "DragDropResponse")]
        void DragDrop(Guid dataSourceId, ShellIdListAbsoluteWcf folder, ShellItemIdChildWcf child, DragEventArgsWcf e);

        [OperationContract(Action = ContractNamespaces.ActionPrefix + "InitDataObject",
            ReplyAction = ContractNamespaces.ActionPrefix + "InitDataObjectResponse")]
        ShellDataObjectWcf InitDataObject(Guid dataSourceId, ShellIdListAbsoluteWcf folder, ShellItemIdChildWcf[] children);

        [OperationContract(Action = ContractNamespaces.ActionPrefix + "GetFileDescriptor",
            ReplyAction = ContractNamespaces.ActionPrefix + "GetFileDescriptorResponse")]
        ShellFileDescriptorWcf GetFileDescriptor(Guid dataSourceId, ShellIdListAbsoluteWcf item);

        [OperationContract(Action = ContractNamespaces.ActionPrefix + "GetStream",
            ReplyAction = ContractNamespaces.ActionPrefix + "GetStreamResponse")]
        void GetStream(Guid dataSourceId, ShellIdListAbsoluteWcf file);

        [OperationContract(Action = ContractNamespaces.ActionPrefix + "OnExternalDrop",
            ReplyAction = ContractNamespaces.ActionPrefix + "OnExternalDropResponse")]
        void OnExternalDrop(Guid dataSourceId, ShellIdListAbsoluteWcf folder, bool shouldDeleteSource, ShellDataObjectWcf dataObject);

        [OperationContract(Action = ContractNamespaces.ActionPrefix + "GetDataSources",
            ReplyAction = ContractNamespaces.ActionPrefix + "GetDataSourcesResponse")]
        ShellDatasourceItemWcf[] GetDataSources();

        [OperationContract(Action = ContractNamespaces.ActionPrefix + "GetChildFromDisplayName",
            ReplyAction = ContractNamespaces.ActionPrefix + "GetChildFromDisplayNameResponse")]
        ShellItemWcf GetChildFromDisplayName(long hWnd, Guid dataSourceId, ShellIdListAbsoluteWcf folder, string displayName, bool assumeChildIsFileAndExists);

        [OperationContract(Action = ContractNamespaces.ActionPrefix + "PrepareToOpenFile",
            ReplyAction = ContractNamespaces.ActionPrefix + "PrepareToOpenFileResponse")]
        void PrepareToOpenFile(Guid dataSourceId, ShellIdListAbsoluteWcf folder, string fileName);

        [OperationContract(Action = ContractNamespaces.ActionPrefix + "PrepareToSaveFile",
            ReplyAction = ContractNamespaces.ActionPrefix + "PrepareToSaveFileResponse")]
        bool PrepareToSaveFile(Guid dataSourceId, ShellIdListAbsoluteWcf folder, string fileName, long hWnd);

        [OperationContract(Action = ContractNamespaces.ActionPrefix + "GetItemPath",
            ReplyAction = ContractNamespaces.ActionPrefix + "GetItemPathResponse")]
        string GetItemPath(Guid dataSourceId, ShellIdListAbsoluteWcf folder, string fileName);

        [OperationContract(Action = ContractNamespaces.ActionPrefix + "GetOpenDialogWordList",
            ReplyAction = ContractNamespaces.ActionPrefix + "GetOpenDialogWordListResponse")]
        string[] GetOpenDialogWordList(Guid dataSourceId);

        [OperationContract(Action = ContractNamespaces.ActionPrefix + "GetSaveDialogWordList",
            ReplyAction = ContractNamespaces.ActionPrefix + "GetSaveDialogWordListResponse")]
        string[] GetSaveDialogWordList(Guid dataSourceId);

        [OperationContract(Action = ContractNamespaces.ActionPrefix + "GetString",
            ReplyAction = ContractNamespaces.ActionPrefix + "GetStringResponse")]
        string GetString(Guid dataSourceId, string name);

        [OperationContract(Action = ContractNamespaces.ActionPrefix + "GetLocalizedNSEString",
            ReplyAction = ContractNamespaces.ActionPrefix + "GetLocalizedNSEStringResponse")]
        string GetLocalizedNSEString(int idString);

        [OperationContract(Action = ContractNamespaces.ActionPrefix + "Ping",
            ReplyAction = ContractNamespaces.ActionPrefix + "PingResponse")]
        void Ping();

        [OperationContract(Action = ContractNamespaces.ActionPrefix + "CompareLogical",
            ReplyAction = ContractNamespaces.ActionPrefix + "CompareLogicalResponse")]
        int CompareLogical(string value1, string value2);

        [OperationContract(Action = ContractNamespaces.ActionPrefix + "Sleep",
            ReplyAction = ContractNamespaces.ActionPrefix + "SleepResponse")]
        void Sleep(double seconds);

        [OperationContract(Action = ContractNamespaces.ActionPrefix + "GetResponse",
            ReplyAction = ContractNamespaces.ActionPrefix + "GetResponseResponse")]
        string GetResponse(int characterCount);
    }
}
