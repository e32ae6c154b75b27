// A session manager of the test's own, speaking XSMP to the clients that connect to it as the
// desktop's does. It writes the network ids clients reach it by to the file named by its
// argument and tells on standard output what happens: "registered", "sent" once it has asked
// for the end of the session (on "end" read from standard input: save both ways, shutdown,
// any interaction), "interact-request" (granted at once), "interact-done cancel=N" and
// "done ok=N". It ends when its standard input closes.
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The client that registered last, the one that "end" is meant for. It is null until a client
// registers and again after closeConnection(); an "end" read then is dropped without a "sent".
SmsConn client = nullptr;

void tell(const std::string &what)
{
    std::printf("%s\n", what.c_str());
    // Standard output to a pipe is buffered in full, so without the flush a waiting reader would
    // not see the line yet.
    std::fflush(stdout);
}

// A client that brings an id from an earlier session keeps it, whatever it is; any other gets a
// new one. Returning 1 tells SMlib that the id was accepted.
Status registerClient(SmsConn connection, SmPointer, char *previousId)
{
    char *id = previousId ? previousId : SmsGenerateClientID(connection);
    SmsRegisterClientReply(connection, id);
    client = connection;
    tell("registered");
    return 1;
}

void interactRequest(SmsConn connection, SmPointer, int)
{
    // Told before the grant, so the line is out before the client can act on it.
    tell("interact-request");
    SmsInteract(connection);
}

void interactDone(SmsConn, SmPointer, Bool cancel)
{
    tell("interact-done cancel=" + std::to_string(int(cancel)));
}

// Only reports the result; the client is sent nothing in return.
void saveYourselfDone(SmsConn, SmPointer, Bool success)
{
    tell("done ok=" + std::to_string(int(success)));
}

// Empty but needed: newClient() announces every callback in its mask, so each one must point to a
// function.
void saveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
void phase2Request(SmsConn connection, SmPointer)
{
    // Granted at once, without waiting for other clients to finish their first phase.
    SmsSaveYourselfPhase2(connection);
}
void closeConnection(SmsConn, SmPointer, int count, char **reasons)
{
    SmFreeReasons(count, reasons);
    client = nullptr;
}
// The callback owns both the properties and the array that holds them, so each is freed and then
// the array. Nothing is kept, which is why getProperties() answers with none.
void setProperties(SmsConn, SmPointer, int count, SmProp **properties)
{
    for (int i = 0; i < count; ++i)
        SmFreeProperty(properties[i]);
    std::free(properties);
}
void deleteProperties(SmsConn, SmPointer, int, char **) {}
void getProperties(SmsConn connection, SmPointer)
{
    SmsReturnProperties(connection, 0, nullptr);
}

Status newClient(SmsConn, SmPointer, unsigned long *mask, SmsCallbacks *callbacks, char **)
{
    *mask = ~0UL;
    // Clearing also leaves every manager_data null; the handlers ignore that argument and share
    // state through the global client.
    std::memset(callbacks, 0, sizeof *callbacks);
    callbacks->register_client.callback = registerClient;
    callbacks->interact_request.callback = interactRequest;
    callbacks->interact_done.callback = interactDone;
    callbacks->save_yourself_request.callback = saveYourselfRequest;
    callbacks->save_yourself_phase2_request.callback = phase2Request;
    callbacks->save_yourself_done.callback = saveYourselfDone;
    callbacks->close_connection.callback = closeConnection;
    callbacks->set_properties.callback = setProperties;
    callbacks->delete_properties.callback = deleteProperties;
    callbacks->get_properties.callback = getProperties;
    return 1;
}

// Any local client may connect: the test's own.
Bool anyHost(char *)
{
    return True;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    char error[256] = "";
    // This comes before listening because it registers the session protocol with the ICE library,
    // which then hands new clients to newClient().
    if (!SmsInitialize("quillora-test", "1", newClient, nullptr, anyHost, sizeof error, error)) {
        std::fprintf(stderr, "SmsInitialize: %s\n", error);
        return 1;
    }
    int listeners = 0;
    IceListenObj *listening = nullptr;
    if (!IceListenForConnections(&listeners, &listening, sizeof error, error)) {
        std::fprintf(stderr, "IceListenForConnections: %s\n", error);
        return 1;
    }
    for (int i = 0; i < listeners; ++i)
        IceSetHostBasedAuthProc(listening[i], anyHost);
    // Written only after the listeners are open, so a client that has the ids can already connect.
    char *ids = IceComposeNetworkIdList(listeners, listening);
    if (FILE *file = std::fopen(argv[1], "w")) {
        std::fputs(ids, file);
        std::fclose(file);
    }
    std::vector<IceConn> connections;
    std::string input;
    for (;;) {
        // Rebuilt on each turn because connections come and go. The order is fixed, as the code
        // below finds entries by position: standard input, the listeners, then the connections.
        // With two listeners, the first connection is at index 3.
        std::vector<pollfd> watched{{STDIN_FILENO, POLLIN, 0}};
        for (int i = 0; i < listeners; ++i)
            watched.push_back({IceGetListenConnectionNumber(listening[i]), POLLIN, 0});
        for (IceConn connection : connections)
            watched.push_back({IceConnectionNumber(connection), POLLIN, 0});
        // After a failed poll, such as one interrupted by a signal, the results mean nothing, so
        // the turn starts again.
        if (::poll(watched.data(), watched.size(), -1) < 0)
            continue;
        if (watched[0].revents) {
            char buffer[64];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0)
                break;
            // A read may bring half a line or several, so the text is collected and only complete
            // lines are taken out: "en" waits until "d" and the line end arrive.
            input.append(buffer, std::size_t(n));
            for (std::size_t end; (end = input.find('\n')) != std::string::npos;) {
                if (input.substr(0, end) == "end" && client) {
                    SmsSaveYourself(client, SmSaveBoth, True, SmInteractStyleAny, False);
                    // The request only sits in ICE's output buffer until it is flushed, and "sent"
                    // must not be told before that.
                    IceFlush(SmsGetIceConnection(client));
                    tell("sent");
                }
                input.erase(0, end + 1);
            }
        }
        for (int i = 0; i < listeners; ++i) {
            if (!watched[std::size_t(1 + i)].revents)
                continue;
            IceAcceptStatus accepted;
            if (IceConn connection = IceAcceptConnection(listening[i], &accepted)) {
                IceConnectStatus status;
                // A new connection is pending until both sides have agreed on it, and that happens
                // only while its messages are processed.
                while ((status = IceConnectionStatus(connection)) == IceConnectPending)
                    IceProcessMessages(connection, nullptr, nullptr);
                if (status == IceConnectAccepted)
                    connections.push_back(connection);
                else
                    IceCloseConnection(connection);
            }
        }
        for (std::size_t i = 0; i < connections.size(); ++i)
            if (watched[std::size_t(1 + listeners) + i].revents &&
                IceProcessMessages(connections[i], nullptr, nullptr) == IceProcessMessagesIOError) {
                IceCloseConnection(connections[i]);
                connections.erase(connections.begin() + std::ptrdiff_t(i));
                // Erasing moves the later connections away from their poll entries, so the loop
                // ends here. Data still unread on them is reported again by the next poll.
                break;
            }
    }
    IceFreeListenObjs(listeners, listening);
    return 0;
}
