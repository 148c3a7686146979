// What a request is for, what its result is called in the mailbox, and the
// flags that travel beside it. The values are stored in tags and compared
// as numbers, so they are plain constants.
#pragma once

#include <QtGlobal>

// The call type of a request chooses the handler of its result.
namespace CallType {
constexpr int BasicInfo = 1;       // "api"
constexpr int Data = 2;            // "api/v1/data" for the live page
constexpr int Telegram = 3;        // "api/v1/telegram"
constexpr int SocketState = 4;     // "api/v1/state"
constexpr int System = 5;          // "api/v1/system"
constexpr int CurrentReadings = 6; // "api/v1/data" for the start readings page
constexpr int Batteries = 7;       // "api/batteries": a meter's battery group (second API)
constexpr int AddDevice = 9;       // "api" of a device being added
// The call type's bits in a result's flags.
constexpr quint32 Mask = 0xFFFF;
} // namespace CallType

// The mailbox's tag. A reply that arrived carries RawReply + its call type
// until it is flattened; then (and for a failure the handler has seen) the
// tag is the result code.
namespace ResultCode {
constexpr int None = 0;
constexpr int BasicInfo = CallType::BasicInfo;
constexpr int Data = CallType::Data;
constexpr int Telegram = CallType::Telegram;
constexpr int SocketState = CallType::SocketState;
constexpr int System = CallType::System;
constexpr int CurrentReadings = CallType::CurrentReadings;
constexpr int Batteries = CallType::Batteries;
constexpr int AddDevice = CallType::AddDevice;
constexpr int HttpFailure = 50; // the device answered with a status other than 200
constexpr int NoAnswer = 51;    // no connection, a broken exchange or no answer in time
constexpr int RawReply = 100;   // tags above this and below RawReplyEnd hold a raw reply
constexpr int RawReplyEnd = 200;
} // namespace ResultCode

// Flags that travel with a request. A small Misc (the start-reading group)
// moves into bits 16 to 23 in the worker, where the flags below already are.
namespace RequestFlag {
constexpr quint32 StartUp = 0x10000;
constexpr quint32 Relocated = 0x30000;
constexpr quint32 Relocation = 0x20000;
constexpr quint32 Diagnostic = 0x10000000;
// Where a small Misc goes.
constexpr quint32 SmallMiscMask = 0xFFFF;
constexpr int GroupShift = 16;
constexpr quint32 GroupMask = 0xFF;
} // namespace RequestFlag
