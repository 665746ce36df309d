// The channel that carries shell change notifications between the processes of one user: every
// process with registrations listens on a socket of its own in the user's notification folder,
// and an announcement is sent to each of them. Peers of another user are refused on both sides.
//
//   folder   $TARN_CHANGE_NOTIFY_DIR, else $XDG_RUNTIME_DIR/tarn-change-notify, else
//            /tmp/tarn-change-notify-<uid>; created with mode 0700, and refused unless it is a
//            directory of this user that no one else may enter
//   socket   <pid>-<random>.socket in it, a local sequenced-packet socket: one event a packet,
//            each connection's events in the order sent
//   packet   version (1 byte, 1), flags (1 byte: 1 = answer one byte once posted), event
//            (4 bytes, little-endian), then for each of the two items a 16-bit little-endian size
//            and that many bytes of an absolute ID list with its terminator (size 0: no item)
//
// A packet that does not parse ends its connection. A peer that takes more than a second to
// accept a packet or answer a flush is dropped; a socket no one listens on any more is removed.
// Nothing here is reported but to the debugger output: without the channel, events stay in
// their process.
#pragma once

#include "platform/idlist.h"
#include "platform/types.h"

namespace platform {

inline constexpr size_t kMaxChangeItemBytes = 32 * 1024;

using ChangeDelivery = void (*)(LONG event, PCIDLIST_ABSOLUTE item1, PCIDLIST_ABSOLUTE item2);

// Starts, once per process, the thread that receives other processes' events and hands each
// to `deliver` (on that thread). Thread-safe.
void ListenForOtherProcesses(ChangeDelivery deliver);

// Sends the event to every other listening process of the user; with `flush`, answers once
// each has handed it to its delivery. Items over kMaxChangeItemBytes are not sent. Thread-safe.
void AnnounceToOtherProcesses(LONG event, PCIDLIST_ABSOLUTE item1, PCIDLIST_ABSOLUTE item2,
                              bool flush);

}  // namespace platform
