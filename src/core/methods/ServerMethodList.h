#pragma once
// The remote method set of the served class TdtmdlServerMethods, declared once, in declared order
// (the order a client sees in the reply to prepare; it must not change). Everything else is made
// from this list: the contract (ServerMethodsContract), the typed client (TdtmdlServerMethodsClient),
// the server's handler binding (CreateServerMethodsTable) and the command-line tool.
//
// VANTREL_SERVER_METHODS(X) calls X(Name, Params, Result, Check, Renewal, ServedBy) per method:
//   Params    the parameters in parentheses, each (Name, Type, Direction): Type Text or Boolean,
//             Direction In or InOut (handed back to the caller with the result)
//   Result    NoResult, Text, Boolean, Int32 or Stream
//   Check     DeviceCheck: the first parameter is the caller's device ID and the call fails with
//             "Device not authorised" before anything else happens when it is not approved;
//             NoDeviceCheck: answers any caller
//   Renewal   which held jog keys the call renews for the hold limit: RenewsConnection (those of
//             the calling connection or REST session), RenewsDevice (those too, and every key held
//             for the device ID of the first parameter, from whichever connection), RenewsNothing
//             (none: a poll that runs beside the jog tells nothing of the hand on the button)
//   ServedBy  Keys: the keystroke operation of the same name (TKeyCommands), which gets the device
//             ID, the connection and the other parameters; Services: the handler Serve<Name> of
//             the server's method set (ServerMethodsDM.cpp)
//
// Adding a method: one row here (at the end: the order is part of the contract), then the compiler
// names what is missing (the operation or the Serve<Name> handler).
#include <cstddef>

#include "core/base/JogAxisList.h"

// The jog presses come first: MouseDownNeg<Letter> for every axis of VANTREL_JOG_AXES, then
// MouseDownPos<Letter>, each a row of the form below.
#define VANTREL_SML_JOG_NEG(X, Letter, ...) \
  X(MouseDownNeg##Letter, ((uuid, Text, In)), NoResult, DeviceCheck, RenewsDevice, Keys)
#define VANTREL_SML_JOG_POS(X, Letter, ...) \
  X(MouseDownPos##Letter, ((uuid, Text, In)), NoResult, DeviceCheck, RenewsDevice, Keys)

#define VANTREL_SERVER_METHODS(X)                                                                             \
  VANTREL_JOG_AXES(VANTREL_SML_JOG_NEG, X)                                                                    \
  VANTREL_JOG_AXES(VANTREL_SML_JOG_POS, X)                                                                    \
  X(MouseUp, ((uuid, Text, In)), NoResult, DeviceCheck, RenewsDevice, Keys)                                   \
  X(OpenKeypad, ((uuid, Text, In)), NoResult, DeviceCheck, RenewsDevice, Keys)                                \
  X(CloseKeypad, ((uuid, Text, In)), NoResult, DeviceCheck, RenewsDevice, Keys)                               \
  X(PressEnter, ((uuid, Text, In)), NoResult, DeviceCheck, RenewsDevice, Keys)                                \
  X(Escape, ((uuid, Text, In)), NoResult, DeviceCheck, RenewsDevice, Keys)                                    \
  X(PressSpaceBar, ((uuid, Text, In)), NoResult, DeviceCheck, RenewsDevice, Keys)                             \
  X(ToggleKeypad, ((uuid, Text, In)), Boolean, DeviceCheck, RenewsDevice, Keys)                               \
  X(ToggleJogNext, ((uuid, Text, In)), NoResult, DeviceCheck, RenewsDevice, Keys)                             \
  X(ToggleFixed, ((uuid, Text, In)), NoResult, DeviceCheck, RenewsDevice, Keys)                               \
  X(ZeroXY, ((uuid, Text, In)), NoResult, DeviceCheck, RenewsDevice, Keys)                                    \
  X(ZeroZ, ((uuid, Text, In)), NoResult, DeviceCheck, RenewsDevice, Keys)                                     \
  X(JogHome, ((uuid, Text, In)), NoResult, DeviceCheck, RenewsDevice, Keys)                                   \
  X(HomeXY, ((uuid, Text, In)), NoResult, DeviceCheck, RenewsDevice, Keys)                                    \
  X(ZeroZPlate, ((uuid, Text, In)), NoResult, DeviceCheck, RenewsDevice, Keys)                                \
  X(GetCustomCommands, (), Text, NoDeviceCheck, RenewsConnection, Services)                                   \
  X(ExecuteCustomCommand, ((uuid, Text, In), (Command, Text, In)), NoResult, DeviceCheck, RenewsDevice, Keys) \
  X(GetServerVersion, (), Int32, NoDeviceCheck, RenewsConnection, Services)                                   \
  X(GetServerName, (), Text, NoDeviceCheck, RenewsConnection, Services)                                       \
  X(KeepAlive, (), NoResult, NoDeviceCheck, RenewsConnection, Services)                                       \
  X(RegisterDevice, ((uuid, Text, In)), NoResult, NoDeviceCheck, RenewsDevice, Services)                      \
  X(RequestThether, (), NoResult, NoDeviceCheck, RenewsConnection, Services)                                  \
  X(ExtractDesktopMonitor, ((Windows, Boolean, In)), NoResult, NoDeviceCheck, RenewsConnection, Services)     \
  X(GetJobProgress, ((UUID, Text, In), (CRC, Text, InOut)), Stream, DeviceCheck, RenewsDevice, Services)      \
  X(GetJobState, ((uuid, Text, In)), Text, DeviceCheck, RenewsNothing, Services)

// VANTREL_SERVER_METHOD_PARAMS(M, Params): M applied to each parameter of a row, comma-separated
// (M(Name, Type, Direction), ...; nothing for "()"). At most three parameters.
#define VANTREL_SERVER_METHOD_PARAMS(M, Params) VANTREL_SMP_MAP(M, VANTREL_SMP_UNPAREN Params)
#define VANTREL_SMP_UNPAREN(...) __VA_ARGS__
#define VANTREL_SMP_MAP(M, ...) VANTREL_SMP_MAP_I(M, __VA_ARGS__)
#define VANTREL_SMP_MAP_I(M, ...) VANTREL_SMP_CAT(VANTREL_SMP_MAP_, VANTREL_SMP_COUNT(__VA_ARGS__))(M, __VA_ARGS__)
#define VANTREL_SMP_COUNT(...) VANTREL_SMP_PICK(__VA_ARGS__ __VA_OPT__(, ) 3, 2, 1, 0, )
#define VANTREL_SMP_PICK(a, b, c, N, ...) N
#define VANTREL_SMP_CAT(a, b) VANTREL_SMP_CAT_I(a, b)
#define VANTREL_SMP_CAT_I(a, b) a##b
#define VANTREL_SMP_MAP_0(M, ...)
#define VANTREL_SMP_MAP_1(M, a) M a
#define VANTREL_SMP_MAP_2(M, a, b) M a, M b
#define VANTREL_SMP_MAP_3(M, a, b, c) M a, M b, M c

namespace vantrel {

// The row values of VANTREL_SERVER_METHODS as C++ values.
enum class TMethodResult { NoResult, Text, Boolean, Int32, Stream };
enum class TMethodCheck { NoDeviceCheck, DeviceCheck };
enum class THoldRenewal { RenewsConnection, RenewsDevice, RenewsNothing };

// Every declared method by its position in the list.
enum class TServerMethodId {
#define VANTREL_SML_ID(Name, ...) Name,
  VANTREL_SERVER_METHODS(VANTREL_SML_ID)
#undef VANTREL_SML_ID
};
inline constexpr const char* ServerMethodNames[] = {
#define VANTREL_SML_NAME(Name, ...) #Name,
    VANTREL_SERVER_METHODS(VANTREL_SML_NAME)
#undef VANTREL_SML_NAME
};
inline constexpr size_t ServerMethodCount = sizeof(ServerMethodNames) / sizeof(ServerMethodNames[0]);

}  // namespace vantrel
