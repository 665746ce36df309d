// The test service: deterministic answers for all 38 operations, rich enough to exercise a
// reader (nil, empty and multi-item lists, nil items, every enumeration value, extremes,
// non-ASCII text, every dateTime kind), and special answers selected by TestCase.
using System;
using System.Linq;
using System.Runtime.CompilerServices;
using System.ServiceModel;
using System.Text;
using System.Threading;
using static Tarn.Interop.SampleValues;

namespace Tarn.Interop
{
    // Thrown by an operation to answer with a fault whose reason is Message.
    public sealed class TestFault : Exception
    {
        public TestFault(string reason) : base(reason) { }
    }

    [ServiceBehavior(InstanceContextMode = InstanceContextMode.Single, ConcurrencyMode = ConcurrencyMode.Multiple)]
    public sealed class TestService : IShellDataSourceService
    {
        public const string WorkspaceLocation = @"Z:\srv\tarn-workspace";
        public const int LongNameLength = 260;
        public const int MaxResponseCharacters = 64 * 1024 * 1024;
        public const double MaxSleepSeconds = 60;

        static readonly byte[] Thumbnail = Convert.FromBase64String(
            "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==");

        readonly NamespaceMapping mapping_;

        public TestService(NamespaceMapping mapping)
        {
            mapping_ = mapping;
        }

        // Logs the call with the ProcId it carried, answers the fault cases, and says which
        // case the request selected.
        TestCase Begin(object[] arguments, [CallerMemberName] string operation = null)
        {
            OperationContext context = OperationContext.Current;
            if (context != null) {
                uint? procId = ProcIdHeader.Find(context.IncomingMessageHeaders, mapping_);
                Console.Error.WriteLine("call {0} ProcId={1}", operation, procId.HasValue ? procId.Value.ToString() : "none");
            }
            TestCase testCase = TestCases.Find(arguments);
            if (testCase == TestCase.FaultWithReason)
                throw new TestFault(TestCases.FaultReason);
            if (testCase == TestCase.FaultWithoutReason)
                throw new TestFault("");
            return testCase;
        }

        uint? ReceivedProcId()
        {
            OperationContext context = OperationContext.Current;
            return context == null ? null : ProcIdHeader.Find(context.IncomingMessageHeaders, mapping_);
        }

        public string GetWorkspaceLocation(Guid dataSourceId, ShellIdListAbsoluteWcf dataSourcePidl)
        {
            return Begin(new object[] { dataSourceId, dataSourcePidl }) == TestCase.NilResult ? null : WorkspaceLocation;
        }

        public ShellItemWcf[] GetChildren(Guid dataSourceId, long hWnd, ShellIdListAbsoluteWcf idList, uint grfFlags)
        {
            switch (Begin(new object[] { dataSourceId, idList })) {
                case TestCase.NilResult: return null;
                case TestCase.NilDate: return new[] { Item("a", "a.txt", 0, UtcDate), UndatedItem() };
                default: return Children();
            }
        }

        // Has-subfolders alone, link and encrypted on a deleted item, a nil item, the derived
        // item type with every bit set, and empty texts.
        static ShellItemWcf[] Children()
        {
            ShellItemWcf folder = Item("berichte", "Berichte " + NonAscii, 0x80000000, UtcDate);
            folder.Icon = new ShellGetIconLocationResultWcf { DontCache = true, Index = int.MinValue, Path = @"Z:\icons\" + NonAscii + ".ico" };
            folder.LastModifiedDate.DisplayValue = "29.02.2024 23:59";
            ShellItemWcf link = Item("link", "link.lnk", 0x00012000, LocalDate);
            link.Deleted = true;
            var source = new ShellDatasourceItemWcf {
                Attributes = uint.MaxValue, Id = "source", Name = "", LastModifiedDate = Date(UnspecifiedDate, ""),
            };
            ShellItemWcf plain = Item("", Escapes, 0, DateTime.SpecifyKind(DateTime.MaxValue, DateTimeKind.Utc));
            return new[] { folder, link, null, source, plain };
        }

        static ShellItemWcf UndatedItem()
        {
            ShellItemWcf item = Item("undated", "undated.txt", 0, UtcDate);
            item.LastModifiedDate = null;
            return item;
        }

        public void OnNewItemPidls(Guid dataSourceId, ShellIdListAbsoluteWcf[] pidls)
        {
            Begin(new object[] { dataSourceId, pidls });
        }

        // The ordinal order of the two lists' bytes.
        public int CompareTo(Guid dataSourceId, ShellIdListAbsoluteWcf item1, ShellIdListAbsoluteWcf item2, int columnIndex)
        {
            Begin(new object[] { dataSourceId, item1, item2 });
            byte[] left = item1 == null || item1.Value == null ? new byte[0] : item1.Value;
            byte[] right = item2 == null || item2.Value == null ? new byte[0] : item2.Value;
            for (int i = 0; i < left.Length && i < right.Length; i++) {
                if (left[i] != right[i])
                    return left[i] < right[i] ? -1 : 1;
            }
            return left.Length.CompareTo(right.Length);
        }

        public ShellItemWcf OnChangeName(Guid dataSourceId, ShellIdListAbsoluteWcf item, string name, long hWnd)
        {
            return NamedItem(Begin(new object[] { dataSourceId, item, name }), name);
        }

        static ShellItemWcf NamedItem(TestCase testCase, string name)
        {
            switch (testCase) {
                case TestCase.NilResult: return null;
                case TestCase.NilDate: return UndatedItem();
                default: return Item("named", name, 0x40000000, UtcDate);
            }
        }

        // A command is handled when it names at least one child.
        static bool Handled(ShellItemIdChildWcf[] children)
        {
            return children != null && children.Any(child => child != null);
        }

        public bool OnRename(Guid dataSourceId, ShellIdListAbsoluteWcf folder, ShellItemIdChildWcf[] children, long hWnd)
        {
            Begin(new object[] { dataSourceId, folder, children });
            return Handled(children);
        }

        public bool OnDelete(Guid dataSourceId, ShellIdListAbsoluteWcf folder, ShellItemIdChildWcf[] children, long hWnd)
        {
            Begin(new object[] { dataSourceId, folder, children });
            return Handled(children);
        }

        public bool OnCut(Guid dataSourceId, ShellIdListAbsoluteWcf folder, ShellItemIdChildWcf[] children, long hWnd)
        {
            Begin(new object[] { dataSourceId, folder, children });
            return Handled(children);
        }

        public bool OnCopy(Guid dataSourceId, ShellIdListAbsoluteWcf folder, ShellItemIdChildWcf[] children, long hWnd)
        {
            Begin(new object[] { dataSourceId, folder, children });
            return Handled(children);
        }

        public bool OnPaste(Guid dataSourceId, ShellIdListAbsoluteWcf folder, ShellItemIdChildWcf[] children, long hWnd)
        {
            Begin(new object[] { dataSourceId, folder, children });
            return Handled(children);
        }

        public ShellGetMenuItemsResultWcf GetMenuItems(Guid dataSourceId, ShellIdListAbsoluteWcf folder,
            ShellItemIdChildWcf[] children, uint flags, int index, int maxMenuItemsAvailable)
        {
            if (Begin(new object[] { dataSourceId, folder, children }) == TestCase.NilResult)
                return null;
            var open = new ShellGetMenuItemsMenuWcf {
                BarBreak = true, Bitmap = Thumbnail, Caption = "&Open", Checked = true, DefaultItem = true,
                Enabled = true, HelpString = "Opens " + NonAscii, RadioChecked = true, Verb = "open",
            };
            var send = new ShellGetMenuItemsMenuWcf {
                Caption = "Send to", Enabled = true, Verb = "sendto",
                SubMenu = new[] {
                    new ShellGetMenuItemsMenuWcf { Caption = "Mail", Enabled = true, Verb = "mail", SubMenu = new ShellGetMenuItemsMenuWcf[0] },
                    null,
                    new ShellGetMenuItemsMenuWcf { Caption = Escapes, Verb = "escapes" },
                },
            };
            var separator = new ShellGetMenuItemsMenuWcf { Separator = true };
            return new ShellGetMenuItemsResultWcf {
                Context = new byte[] { 0x00, 0x7F, 0x80, 0xFF },
                Menu = new[] { open, separator, null, send },
            };
        }

        public ShellCommandResultWcf OnExecuteMenuItem(Guid dataSourceId, ShellIdListAbsoluteWcf folder,
            ShellGetMenuItemsMenuWcf menuItem, ShellItemIdChildWcf[] children, long hWnd, byte[] context)
        {
            var arguments = new object[] { dataSourceId, folder, menuItem == null ? null : menuItem.Verb, children };
            switch (Begin(arguments)) {
                case TestCase.NilResult: return null;
                case TestCase.NilLists: return new ShellCommandResultWcf { Status = CommandStatus.Success };
                case TestCase.StatusAsync: return new ShellCommandResultWcf { Status = CommandStatus.Async };
                case TestCase.StatusFailure: return new ShellCommandResultWcf { Status = CommandStatus.Failure };
            }
            return new ShellCommandResultWcf {
                IsFullReloadRequired = true,
                ItemsCreated = new ShellItemWcf[] {
                    new ShellDatasourceItemWcf { Id = "created", Name = "created", LastModifiedDate = Date(UtcDate, null) },
                },
                ItemsDeleted = new ShellItemWcf[0],
                ItemsRequiringRefresh = null,
                ItemsUpdated = new[] { Item("updated", "updated " + NonAscii, 0x00000004, LocalDate), null },
                Status = CommandStatus.Success,
            };
        }

        public bool HasThumbnailProvider(Guid dataSourceId)
        {
            return Begin(new object[] { dataSourceId }) != TestCase.NilResult;
        }

        public ShellGetThumbnailResultWcf GetThumbnail(Guid dataSourceId, ShellIdListAbsoluteWcf item, uint cx)
        {
            if (Begin(new object[] { dataSourceId, item }) == TestCase.NilResult)
                return null;
            return new ShellGetThumbnailResultWcf { Image = Thumbnail };
        }

        // Every value of both column enumerations, and a nil column.
        public ShellColumnWcf[] GetShellColumns(Guid dataSourceId)
        {
            if (Begin(new object[] { dataSourceId }) == TestCase.NilResult)
                return null;
            return new[] {
                new ShellColumnWcf {
                    ContentValueColumn = true, DataType = ShellColumnWcf.DataTypeWcf.String, DefaultVisible = true,
                    Fmt = ShellColumnWcf.FormatWcf.Left, Fmtid = StorageFormatId, Name = "Name", Pid = 10,
                    State = 0x00000001, Width = 200,
                },
                new ShellColumnWcf {
                    DataType = ShellColumnWcf.DataTypeWcf.Date, Fmt = ShellColumnWcf.FormatWcf.Center,
                    Fmtid = StorageFormatId, FormatModifier = "", Name = "Geändert", Pid = 14,
                    PreviewDetailsColumn = true, State = 0x00000003, TileViewColumn = true, Width = -1,
                },
                null,
                new ShellColumnWcf {
                    DataType = ShellColumnWcf.DataTypeWcf.Numeric, DefaultVisible = false,
                    Fmt = ShellColumnWcf.FormatWcf.Right, Fmtid = AllOnesId, FormatModifier = "kb", Name = null,
                    Pid = uint.MaxValue, State = uint.MaxValue, Width = int.MaxValue,
                },
            };
        }

        public ShellItemPropertyValues[] GetColumnValues(Guid dataSourceId, ShellIdListAbsoluteWcf folder,
            ShellItemIdChildWcf[] children, ShellPropertyKeyWcf[] keys)
        {
            TestCase testCase = Begin(new object[] { dataSourceId, folder, children });
            if (testCase == TestCase.NilResult)
                return null;
            ShellItemWcf item = testCase == TestCase.NilDate ? UndatedItem() : Item("a", "a.txt", 0, UtcDate);
            var values = new[] {
                Value("Name", 10, new ShellVariantWcf { Type = 31, StringValue = NonAscii, DisplayValue = "shown" }),
                Value("Title", 2, new ShellVariantWcf { Type = 31, StringValue = null }),
                Value("Modified", 14, Date(LocalDate, "01.07.2013")),
                Value("Hidden", 3, new ShellVariantWcf { Type = 11, BooleanValue = true }),
                Value("Price", 4, new ShellVariantWcf { Type = 14, DecimalValue = -1.50m }),
                Value("Big", 5, new ShellVariantWcf { Type = 14, DecimalValue = decimal.MaxValue }),
                Value("Tiny", 6, new ShellVariantWcf { Type = 14, DecimalValue = 0.0000000000000000000000000001m }),
                Value("Offset", 7, new ShellVariantWcf { Type = 20, Int64Value = long.MinValue }),
                Value("Size", 8, new ShellVariantWcf { Type = 21, UInt64Value = ulong.MaxValue }),
                Value("Empty", 9, new ShellVariantWcf { Type = 0 }),
                Value("Missing", 11, null),
                null,
                new ShellPropertyValue { Key = null, Value = new ShellVariantWcf { Type = 20, Int64Value = -1 } },
            };
            if (testCase == TestCase.UnsupportedType)
                values[9].Value.Type = 8;
            return new[] {
                new ShellItemPropertyValues { Item = item, Values = values },
                null,
                new ShellItemPropertyValues { Item = Item("b", "b.txt", 0, UnspecifiedDate), Values = new ShellPropertyValue[0] },
                new ShellItemPropertyValues { Item = Item("c", "c.txt", 0, UtcDate), Values = null },
            };
        }

        static ShellPropertyValue Value(string column, uint propertyId, ShellVariantWcf value)
        {
            return new ShellPropertyValue { Key = Key(column, StorageFormatId, propertyId), Value = value };
        }

        public string GetToolTip(Guid dataSourceId, ShellIdListAbsoluteWcf item)
        {
            return Begin(new object[] { dataSourceId, item }) == TestCase.NilResult ? null : "Tip: " + NonAscii;
        }

        public string GetNameFromPropertyKey(Guid dataSourceId, ShellPropertyKeyWcf key)
        {
            if (Begin(new object[] { dataSourceId, key == null ? null : key.ColumnName }) == TestCase.NilResult || key == null)
                return null;
            return "Property " + key.FormatId.ToString("B") + " " + key.PropertyId;
        }

        // Both drag answers echo the effects the source allows.
        public uint DragEnter(Guid dataSourceId, ShellIdListAbsoluteWcf folder, ShellItemIdChildWcf child, DragEventArgsWcf e)
        {
            Begin(new object[] { dataSourceId, folder, child });
            return e == null ? 0 : e.AllowedEffect;
        }

        public uint DragOver(Guid dataSourceId, ShellIdListAbsoluteWcf folder, ShellItemIdChildWcf child, DragEventArgsWcf e)
        {
            Begin(new object[] { dataSourceId, folder, child });
            return e == null ? 0 : e.AllowedEffect;
        }

        public void DragDrop(Guid dataSourceId, ShellIdListAbsoluteWcf folder, ShellItemIdChildWcf child, DragEventArgsWcf e)
        {
            Begin(new object[] { dataSourceId, folder, child });
        }

        public ShellDataObjectWcf InitDataObject(Guid dataSourceId, ShellIdListAbsoluteWcf folder, ShellItemIdChildWcf[] children)
        {
            return Begin(new object[] { dataSourceId, folder, children }) == TestCase.NilResult ? null : DataObject();
        }

        public ShellFileDescriptorWcf GetFileDescriptor(Guid dataSourceId, ShellIdListAbsoluteWcf item)
        {
            TestCase testCase = Begin(new object[] { dataSourceId, item });
            if (testCase == TestCase.NilResult)
                return null;
            return new ShellFileDescriptorWcf {
                CreationTime = LocalDate,
                FileAttributes = 0x00000020,
                Flags = 0x78,  // creation, access and write times, size
                LastAccessTime = DateTime.SpecifyKind(DateTime.MaxValue, DateTimeKind.Utc),
                LastWriteTime = UtcDate,
                Name = testCase == TestCase.LongName ? new string('n', LongNameLength) : "a " + NonAscii + ".txt",
                Size = long.MaxValue,
            };
        }

        public void GetStream(Guid dataSourceId, ShellIdListAbsoluteWcf file)
        {
            Begin(new object[] { dataSourceId, file });
        }

        public void OnExternalDrop(Guid dataSourceId, ShellIdListAbsoluteWcf folder, bool shouldDeleteSource, ShellDataObjectWcf dataObject)
        {
            Begin(new object[] { dataSourceId, folder, dataObject == null ? null : dataObject.StringData });
        }

        public ShellDatasourceItemWcf[] GetDataSources()
        {
            Begin(new object[0]);
            return new[] {
                new ShellDatasourceItemWcf { Attributes = 0xA0000000, TarnId = "tarn:docs", Id = DataSourceId.ToString(), Name = "Dokumente", LastModifiedDate = Date(UtcDate, null) },
                null,
                new ShellDatasourceItemWcf { Id = "", Name = NonAscii, LastModifiedDate = Date(UnspecifiedDate, null) },
            };
        }

        public ShellItemWcf GetChildFromDisplayName(long hWnd, Guid dataSourceId, ShellIdListAbsoluteWcf folder,
            string displayName, bool assumeChildIsFileAndExists)
        {
            return NamedItem(Begin(new object[] { dataSourceId, folder, displayName }), displayName);
        }

        public void PrepareToOpenFile(Guid dataSourceId, ShellIdListAbsoluteWcf folder, string fileName)
        {
            Begin(new object[] { dataSourceId, folder, fileName });
        }

        public bool PrepareToSaveFile(Guid dataSourceId, ShellIdListAbsoluteWcf folder, string fileName, long hWnd)
        {
            Begin(new object[] { dataSourceId, folder, fileName });
            return !string.IsNullOrEmpty(fileName);
        }

        public string GetItemPath(Guid dataSourceId, ShellIdListAbsoluteWcf folder, string fileName)
        {
            if (Begin(new object[] { dataSourceId, folder, fileName }) == TestCase.NilResult)
                return null;
            return WorkspaceLocation + @"\" + fileName;
        }

        public string[] GetOpenDialogWordList(Guid dataSourceId)
        {
            return Begin(new object[] { dataSourceId }) == TestCase.NilResult ? null : new[] { "Open", NonAscii, null, "" };
        }

        public string[] GetSaveDialogWordList(Guid dataSourceId)
        {
            return Begin(new object[] { dataSourceId }) == TestCase.NilResult ? null : new string[0];
        }

        // "ProcId" answers the ProcId header this call carried, so that a client can check it.
        public string GetString(Guid dataSourceId, string name)
        {
            if (Begin(new object[] { dataSourceId, name }) == TestCase.NilResult)
                return null;
            if (name == ProcIdHeader.Name) {
                uint? procId = ReceivedProcId();
                return procId.HasValue ? procId.Value.ToString() : "";
            }
            return "Text of " + name;
        }

        public string GetLocalizedNSEString(int idString)
        {
            Begin(new object[0]);
            switch (-idString) {
                case (int)TestCase.FaultWithReason: throw new TestFault(TestCases.FaultReason);
                case (int)TestCase.FaultWithoutReason: throw new TestFault("");
                case (int)TestCase.NilResult: return null;
                default: return "Localized " + idString + " " + NonAscii;
            }
        }

        public void Ping()
        {
            Begin(new object[0]);
        }

        public int CompareLogical(string value1, string value2)
        {
            Begin(new object[] { value1, value2 });
            return LogicalOrder.Compare(value1 ?? "", value2 ?? "");
        }

        public void Sleep(double seconds)
        {
            Begin(new object[0]);
            double bounded = double.IsNaN(seconds) ? 0 : Math.Max(0, Math.Min(seconds, MaxSleepSeconds));
            Thread.Sleep(TimeSpan.FromSeconds(bounded));
        }

        // A text of the asked length, mixing one-, two- and three-byte UTF-8 characters.
        public string GetResponse(int characterCount)
        {
            Begin(new object[0]);
            if (characterCount < 0 || characterCount > MaxResponseCharacters)
                throw new TestFault("characterCount must be between 0 and " + MaxResponseCharacters);
            const string pattern = "Tarn ä 世界 ";
            var text = new StringBuilder(characterCount);
            while (text.Length < characterCount)
                text.Append(pattern, 0, Math.Min(pattern.Length, characterCount - text.Length));
            return text.ToString();
        }
    }
}
