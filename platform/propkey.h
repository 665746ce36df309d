// The property keys the shell and this system name, with their Windows values.
#pragma once

#include "platform/propsys.h"

// {B725F130-47EF-101A-A5F1-02608C9EEBAC}: the storage properties.
inline constexpr GUID FMTID_Storage{
    0xB725F130, 0x47EF, 0x101A, {0xA5, 0xF1, 0x02, 0x60, 0x8C, 0x9E, 0xEB, 0xAC}};
// Each key holds its own copy of the format id. Equality needs both parts to match, so the storage
// keys differ from one another by property id alone.
inline constexpr PROPERTYKEY PKEY_ItemTypeText{FMTID_Storage, 4};
inline constexpr PROPERTYKEY PKEY_ItemNameDisplay{FMTID_Storage, 10};
inline constexpr PROPERTYKEY PKEY_Size{FMTID_Storage, 12};
inline constexpr PROPERTYKEY PKEY_FileAttributes{FMTID_Storage, 13};
// A moment in UTC; showing it in local time is left to the display formatting.
inline constexpr PROPERTYKEY PKEY_DateModified{FMTID_Storage, 14};

// {28636AA6-953D-11D2-B5D6-00C04FD918D0}
inline constexpr GUID FMTID_ShellDetails{
    0x28636AA6, 0x953D, 0x11D2, {0xB5, 0xD6, 0x00, 0xC0, 0x4F, 0xD9, 0x18, 0xD0}};
inline constexpr PROPERTYKEY PKEY_NamespaceCLSID{FMTID_ShellDetails, 6};
// Id 9 belongs to this format id; the number has no meaning apart from the GUID it is paired with.
inline constexpr PROPERTYKEY PKEY_PerceivedType{FMTID_ShellDetails, 9};
inline constexpr PROPERTYKEY PKEY_ItemType{FMTID_ShellDetails, 11};

// The inner braces fill the fmtid member and the trailing number fills pid, following the member
// order of PROPERTYKEY.
inline constexpr PROPERTYKEY PKEY_FileName{
    {0x41CF5AE0, 0xF75A, 0x4806, {0xBD, 0x87, 0x59, 0xC7, 0xD9, 0x24, 0x8E, 0xB9}}, 100};
inline constexpr PROPERTYKEY PKEY_FileExtension{
    {0xE4F10A3C, 0x49E6, 0x405D, {0x82, 0x88, 0xA2, 0x3B, 0xD4, 0xEE, 0xAA, 0x6C}}, 100};
inline constexpr PROPERTYKEY PKEY_ItemName{
    {0x6B8DA074, 0x3B5C, 0x43BC, {0x88, 0x6F, 0x0A, 0x2C, 0xDC, 0xE0, 0x0B, 0x6F}}, 100};
// An item can have several kinds, so a reader should expect a list of texts as well as a single
// text.
inline constexpr PROPERTYKEY PKEY_Kind{
    {0x1E3EE840, 0xBC2B, 0x476C, {0x82, 0x37, 0x2A, 0xCD, 0x1A, 0x83, 0x9B, 0x22}}, 3};
inline constexpr PROPERTYKEY PKEY_OfflineAvailability{
    {0xA94688B6, 0x7D9F, 0x4570, {0xA6, 0x48, 0xE3, 0xDF, 0xC0, 0xAB, 0x2B, 0x3F}}, 100};
inline constexpr PROPERTYKEY PKEY_OfflineStatus{
    {0x6D24888F, 0x4718, 0x4BDA, {0xAF, 0xED, 0xEA, 0x0F, 0xB4, 0x38, 0x6C, 0xD8}}, 100};
// Like the file name, extension, item name and offline keys above it uses id 100, so a mistyped
// GUID would be the only sign of a mix-up.
inline constexpr PROPERTYKEY PKEY_ThumbnailCacheId{
    {0x446D16B1, 0x8DAD, 0x4870, {0xA7, 0x48, 0x40, 0x2E, 0xA4, 0x3D, 0x78, 0x8C}}, 100};

// {C9944A21-A406-48FE-8225-AEC7E24C211B}: the property lists a folder gives its views.
inline constexpr GUID FMTID_PropList{
    0xC9944A21, 0xA406, 0x48FE, {0x82, 0x25, 0xAE, 0xC7, 0xE2, 0x4C, 0x21, 0x1B}};
// The GUID constant has to stand before these keys, as their constant initialisers read it.
inline constexpr PROPERTYKEY PKEY_PropList_TileInfo{FMTID_PropList, 3};
inline constexpr PROPERTYKEY PKEY_PropList_PreviewTitle{FMTID_PropList, 6};
inline constexpr PROPERTYKEY PKEY_PropList_PreviewDetails{FMTID_PropList, 8};
inline constexpr PROPERTYKEY PKEY_PropList_ContentViewModeForBrowse{FMTID_PropList, 13};
