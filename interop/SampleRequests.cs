// The arguments the reference messages and the client send for each operation.
using System;
using static Tarn.Interop.SampleValues;

namespace Tarn.Interop
{
    public static class SampleRequests
    {
        public const uint ProcId = 4242;
        public static readonly Uri Endpoint = new Uri("net.tcp://localhost:51001/Venmark/Tarn/ShellDataSourceService");
        // A window handle with the top bit set, sign-extended as every hWnd travels.
        public const long HighWindow = unchecked((int)0x80001234);

        static readonly ShellIdListAbsoluteWcf Folder = IdList("docs", "Berichte " + NonAscii);
        static readonly ShellItemIdChildWcf[] Children = { Child("a.txt"), null, Child("b.txt") };

        static readonly ShellGetMenuItemsMenuWcf ChosenMenuItem = new ShellGetMenuItemsMenuWcf {
            Bitmap = new byte[0],
            Caption = "&Open",
            Verb = "open",
        };

        static readonly DragEventArgsWcf Drag = new DragEventArgsWcf {
            AllowedEffect = 0x80000007,
            Data = DataObject(),
            KeyState = -1,
            WindowHandle = HighWindow,
            X = int.MinValue,
            Y = int.MaxValue,
        };

        // The sample arguments with the test case selected where the operation can carry it:
        // its data-source id, or GetLocalizedNSEString's idString.
        public static object[] For(Operation operation, TestCase testCase)
        {
            object[] arguments = For(operation);
            if (testCase == TestCase.None)
                return arguments;
            for (int i = 0; i < arguments.Length; i++) {
                if (arguments[i] is Guid)
                    arguments[i] = TestCases.DataSourceId(testCase);
            }
            if (operation.Name == "GetLocalizedNSEString")
                arguments[0] = -(int)testCase;
            return arguments;
        }

        public static object[] For(Operation operation)
        {
            switch (operation.Name) {
                case "GetWorkspaceLocation": return Args(DataSourceId, IdList());
                case "GetChildren": return Args(DataSourceId, HighWindow, Folder, 0xE0u);
                case "OnNewItemPidls": return Args(DataSourceId, new[] { IdList("docs", "a.txt"), null, IdList() });
                case "CompareTo": return Args(DataSourceId, IdList("a"), IdList("b"), -1);
                case "OnChangeName": return Args(DataSourceId, IdList("docs", "a.txt"), NonAscii, 0L);
                case "OnRename":
                case "OnDelete":
                case "OnCut":
                case "OnCopy":
                case "OnPaste": return Args(DataSourceId, Folder, Children, HighWindow);
                case "GetMenuItems": return Args(DataSourceId, Folder, new ShellItemIdChildWcf[0], 0xFFFFFFFFu, 0, int.MaxValue);
                case "OnExecuteMenuItem":
                    return Args(DataSourceId, Folder, ChosenMenuItem, Children, HighWindow, new byte[] { 0, 1, 2, 0xFE, 0xFF });
                case "HasThumbnailProvider": return Args(Guid.Empty);
                case "GetThumbnail": return Args(DataSourceId, IdList("docs", "photo.png"), 256u);
                case "GetShellColumns": return Args(DataSourceId);
                case "GetColumnValues":
                    return Args(DataSourceId, Folder, Children,
                                new[] { Key("Name", StorageFormatId, 10), null, Key(null, AllOnesId, uint.MaxValue) });
                case "GetToolTip": return Args(DataSourceId, (ShellIdListAbsoluteWcf)null);
                case "GetNameFromPropertyKey": return Args(DataSourceId, Key(null, StorageFormatId, 14));
                case "DragEnter":
                case "DragOver":
                case "DragDrop": return Args(DataSourceId, Folder, Child("a.txt"), Drag);
                case "InitDataObject": return Args(DataSourceId, Folder, Children);
                case "GetFileDescriptor": return Args(DataSourceId, IdList("docs", "a.txt"));
                case "GetStream": return Args(DataSourceId, new ShellIdListAbsoluteWcf());
                case "OnExternalDrop": return Args(DataSourceId, Folder, true, DataObject());
                case "GetDataSources": return Args();
                case "GetChildFromDisplayName": return Args(HighWindow, DataSourceId, Folder, "a.txt", true);
                case "PrepareToOpenFile": return Args(DataSourceId, Folder, "");
                case "PrepareToSaveFile": return Args(DataSourceId, Folder, "new " + NonAscii + ".txt", -1L);
                case "GetItemPath": return Args(DataSourceId, Folder, Escapes);
                case "GetOpenDialogWordList":
                case "GetSaveDialogWordList": return Args(DataSourceId);
                case "GetString": return Args(DataSourceId, "EmptyFolderText");
                case "GetLocalizedNSEString": return Args(int.MaxValue);
                case "Ping": return Args();
                case "CompareLogical": return Args("file10.txt", "file9.txt");
                case "Sleep": return Args(0.1);
                case "GetResponse": return Args(70000);
                default: throw new ArgumentException("no sample request for " + operation.Name);
            }
        }

        static object[] Args(params object[] arguments) { return arguments; }
    }
}
