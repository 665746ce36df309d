// The property keys of the shell's property system that this platform knows, with their
// Windows format ids and property ids.
#pragma once

#include "platform/propsys.h"

namespace platform::property_sets {

// The first three fields are numbers and the last eight are bytes in reading order, so this one is
// written {B725F130-47EF-101A-A5F1-02608C9EEBAC}, the text the formatter test expects.
inline constexpr GUID kStorage{
    0xB725F130, 0x47EF, 0x101A, {0xA5, 0xF1, 0x02, 0x60, 0x8C, 0x9E, 0xEB, 0xAC}};
inline constexpr GUID kShellDetails{
    0x28636AA6, 0x953D, 0x11D2, {0xB5, 0xD6, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0xD0}};
inline constexpr GUID kSummary{
    0xF29F85E0, 0x4FF9, 0x1068, {0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9}};
inline constexpr GUID kDocumentSummary{
    0xD5CDD502, 0x2E9C, 0x101B, {0x93, 0x97, 0x08, 0x00, 0x2B, 0x2C, 0xF9, 0xAE}};
// Each set's GUID is stated once here and copied into its keys below, so a changed digit would
// change the identity of every key in that set.
inline constexpr GUID kPropList{
    0xC9944A21, 0xA406, 0x48FE, {0x82, 0x25, 0xAE, 0xC7, 0xE2, 0x4C, 0x21, 0x1B}};

}  // namespace platform::property_sets

// A key is the pair of format id and property id, and PROPERTYKEY compares both. These seven share
// one format id, so the property id alone tells them apart.
inline constexpr PROPERTYKEY PKEY_ItemTypeText{platform::property_sets::kStorage, 4};
inline constexpr PROPERTYKEY PKEY_ItemNameDisplay{platform::property_sets::kStorage, 10};
// Its byte count gets the shell's size format for display, where other numbers get thousands
// separators.
inline constexpr PROPERTYKEY PKEY_Size{platform::property_sets::kStorage, 12};
// A number whose bits are shown as letters, so 0x10 is displayed as "D".
inline constexpr PROPERTYKEY PKEY_FileAttributes{platform::property_sets::kStorage, 13};
// The date keys carry UTC moments; the change to local time happens when they are formatted for
// display.
inline constexpr PROPERTYKEY PKEY_DateModified{platform::property_sets::kStorage, 14};
inline constexpr PROPERTYKEY PKEY_DateCreated{platform::property_sets::kStorage, 15};
inline constexpr PROPERTYKEY PKEY_DateAccessed{platform::property_sets::kStorage, 16};

// Property id 6 occurs again under kSummary and kPropList, so an id means nothing without its set.
inline constexpr PROPERTYKEY PKEY_NamespaceCLSID{platform::property_sets::kShellDetails, 6};
inline constexpr PROPERTYKEY PKEY_PerceivedType{platform::property_sets::kShellDetails, 9};
inline constexpr PROPERTYKEY PKEY_ItemType{platform::property_sets::kShellDetails, 11};

inline constexpr PROPERTYKEY PKEY_Title{platform::property_sets::kSummary, 2};
inline constexpr PROPERTYKEY PKEY_Author{platform::property_sets::kSummary, 4};
inline constexpr PROPERTYKEY PKEY_Keywords{platform::property_sets::kSummary, 5};
inline constexpr PROPERTYKEY PKEY_Comment{platform::property_sets::kSummary, 6};
inline constexpr PROPERTYKEY PKEY_Document_LastAuthor{platform::property_sets::kSummary, 8};

inline constexpr PROPERTYKEY PKEY_Document_Version{platform::property_sets::kDocumentSummary, 29};

inline constexpr PROPERTYKEY PKEY_PropList_TileInfo{platform::property_sets::kPropList, 3};
// The underscore after the PKEY_ prefix corresponds to a dot in the canonical name: this key is
// "System.PropList.PreviewTitle".
inline constexpr PROPERTYKEY PKEY_PropList_PreviewTitle{platform::property_sets::kPropList, 6};
inline constexpr PROPERTYKEY PKEY_PropList_PreviewDetails{platform::property_sets::kPropList, 8};
inline constexpr PROPERTYKEY PKEY_PropList_ContentViewModeForBrowse{
    platform::property_sets::kPropList, 13};

// From here on each key has a format id of its own, written in place because no other key in this
// header uses it.
inline constexpr PROPERTYKEY PKEY_Status{
    GUID{0x000214A1, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}}, 9};
// Six of these keys use property id 100, so the GUID is the part that distinguishes them.
inline constexpr PROPERTYKEY PKEY_FileName{
    GUID{0x41CF5AE0, 0xF75A, 0x4806, {0xBD, 0x87, 0x59, 0xC7, 0xD9, 0x24, 0x8E, 0xB9}}, 100};
inline constexpr PROPERTYKEY PKEY_FileExtension{
    GUID{0xE4F10A3C, 0x49E6, 0x405D, {0x82, 0x88, 0xA2, 0x3B, 0xD4, 0xEE, 0xAA, 0x6C}}, 100};
inline constexpr PROPERTYKEY PKEY_ItemName{
    GUID{0x6B8DA074, 0x3B5C, 0x43BC, {0x88, 0x6F, 0x0A, 0x2C, 0xDC, 0xE0, 0x0B, 0x6F}}, 100};
// The value may be one text or a VT_VECTOR | VT_LPWSTR list; the kinds "document" and "folder"
// together are shown as "Document; Folder".
inline constexpr PROPERTYKEY PKEY_Kind{
    GUID{0x1E3EE840, 0xBC2B, 0x476C, {0x82, 0x37, 0x2A, 0xCD, 0x1A, 0x83, 0x9B, 0x22}}, 3};
inline constexpr PROPERTYKEY PKEY_ThumbnailCacheId{
    GUID{0x446D16B1, 0x8DAD, 0x4870, {0xA7, 0x48, 0x40, 0x2E, 0xA4, 0x3D, 0x78, 0x8C}}, 100};
inline constexpr PROPERTYKEY PKEY_OfflineAvailability{
    GUID{0xA94688B6, 0x7D9F, 0x4570, {0xA6, 0x48, 0xE3, 0xDF, 0xC0, 0xAB, 0x2B, 0x3F}}, 100};
inline constexpr PROPERTYKEY PKEY_OfflineStatus{
    GUID{0x6D24888F, 0x4718, 0x4BDA, {0xAF, 0xED, 0xEA, 0x0F, 0xB4, 0x38, 0x6C, 0xD8}}, 100};
