// A client's request to the daemon: one request and its reply on a kept connection.
#include "service_request.h"

#include "scm_connections.h"

namespace advapi {

DWORD AskManager(const MessageWriter& request, MessageReader& reply) {
    // Texts within Windows' bounds fit a message; a request that does not is refused here, as
    // Windows refuses one that its protocol cannot carry.
    if (request.Bytes().size() > kMaxScmMessage)
        return ERROR_INVALID_PARAMETER;
    ManagerConnection connection = TakeManagerConnection();
    ManagerExchange exchange = ManagerExchange::Lost;
    for (;;) {
        if (connection.fd < 0)
            return RPC_S_SERVER_UNAVAILABLE;
        exchange = ExchangeWithManager(connection.fd, request, reply);
        if (exchange != ManagerExchange::Undelivered || !connection.reused)
            break;
        // A kept connection that ended meanwhile; the daemon has not seen the request.
        CloseManagerConnection(connection);
        connection = NewManagerConnection();
    }
    if (exchange != ManagerExchange::Answered) {
        CloseManagerConnection(connection);
        return RPC_S_SERVER_UNAVAILABLE;
    }
    KeepManagerConnection(connection);
    DWORD error = reply.Number();
    return reply.Ok() ? error : static_cast<DWORD>(RPC_S_SERVER_UNAVAILABLE);
}

bool CallManager(const MessageWriter& request, MessageReader& reply) {
    DWORD error = AskManager(request, reply);
    if (error == ERROR_SUCCESS)
        return true;
    SetLastError(error);
    return false;
}

bool FindServiceFor(SC_HANDLE handle, DWORD right, ScHandleRecord& service) {
    if (!FindServiceHandle(handle, service))
        return false;
    if ((service.access & right) != right) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    return true;
}

MessageWriter ServiceRequest(ScmRequest request, const ScHandleRecord& service) {
    MessageWriter m = RequestOf(request);
    m.Text(service.serviceName).Number(service.access);
    return m;
}

SC_HANDLE ServiceHandleFrom(MessageReader& reply) {
    ScHandleRecord record;
    record.access = reply.Number();
    record.serviceName = reply.Text();
    return NewScHandle(record);
}

BOOL FailWith(DWORD error) {
    SetLastError(error);
    return FALSE;
}

} // namespace advapi
