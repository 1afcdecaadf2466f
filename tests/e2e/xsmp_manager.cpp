// A small X11 session manager (XSMP over libSM and libICE) that a test script drives line by
// line and whose protocol it can read back.
//   xsmp_manager ADDRESS_FILE LOG_FILE < COMMANDS
// It listens on the local ICE transport only, writes the SESSION_MANAGER value to ADDRESS_FILE
// once it accepts clients, and logs every message of the protocol to LOG_FILE, one a line:
//   RegisterClient, SaveYourself type=Both shutdown=True interact=Errors fast=False,
//   InteractRequest dialog=Error, Interact, InteractDone cancelShutdown=True,
//   ShutdownCancelled, SaveYourselfDone success=False, Die, SaveComplete, CloseConnection,
//   ConnectionLost.
// Commands (one a line, to every client):
//   save local|global|both shutdown|checkpoint none|errors|any fast|slow
//   die | cancel (ShutdownCancelled) | complete (SaveComplete) | quit
// It grants the first InteractRequest of a save-yourself only, as a manager may, and sends
// ShutdownCancelled to everyone when a client cancels the shut-down. It ends on quit, at the
// end of its input, or after two minutes.
#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

// Only local clients: libICE would listen on TCP too.
extern "C" int _IceTransNoListen(const char* protocol);

namespace {

// Opened by main before libSM can call anything here; Note writes to it without a null check.
FILE* Log = nullptr;

// Flushed after each line so that the script can read a message while the manager is still
// running.
void Note(const std::string& Line) {
    std::fprintf(Log, "%s\n", Line.c_str());
    std::fflush(Log);
}

const char* YesNo(Bool B) {
    return B ? "True" : "False";
}

// Ties the two handles of one connection together: the XSMP callbacks are given the Sms handle,
// while the poll loop in main knows only the Ice one.
struct TClient {
    SmsConn Sms = nullptr;
    IceConn Ice = nullptr;
    bool Granted = false; // the interaction of this save-yourself was granted
};

// NewClient adds a connection to Clients while it is still listed here; main drops it from this
// list once IceProcessMessages has returned.
std::vector<IceConn> Pending; // accepted, protocol not yet set up
std::vector<TClient> Clients;
// True from a "save ... shutdown" command until something cancels it or a checkpoint save replaces
// it.
bool ShuttingDown = false;

// The pointer leads into Clients, so it holds only until a client is added or erased. Null when
// the connection is not a client.
TClient* Find(SmsConn C) {
    for (TClient& Client : Clients)
        if (Client.Sms == C)
            return &Client;
    return nullptr;
}

void Forget(SmsConn C) {
    for (auto It = Clients.begin(); It != Clients.end(); ++It)
        if (It->Sms == C) {
            // Copied out first, because the erase below invalidates It. SmsCleanUp still works on
            // the ICE connection, so closing comes last.
            IceConn Ice = It->Ice;
            Clients.erase(It);
            SmsCleanUp(C);
            // Without negotiation IceCloseConnection closes at once instead of asking the other
            // side first, which may already be gone.
            IceSetShutdownNegotiation(Ice, False);
            IceCloseConnection(Ice);
            return;
        }
}

// Any previous ID is logged and then replaced by a new one, so every registration succeeds as a
// new client. Both ID strings are ours to free, and freeing a null one does nothing.
Status RegisterClient(SmsConn C, SmPointer, char* PreviousId) {
    Note(std::string("RegisterClient previous=") + (PreviousId ? PreviousId : "none"));
    char* Id = SmsGenerateClientID(C);
    // NewClient has already added this client, so process 4711 with one client gives
    // "1plimo-test-4711-1". The string has to outlive the reply below.
    std::string Fallback =
        "1plimo-test-" + std::to_string(getpid()) + "-" + std::to_string(Clients.size());
    Status S = SmsRegisterClientReply(C, Id ? Id : Fallback.data());
    std::free(Id);
    std::free(PreviousId);
    return S;
}

// A request beyond the granted one is only logged as NotGranted and gets no answer. The next save
// command or the client's SaveYourselfDone makes a grant possible again.
void InteractRequest(SmsConn C, SmPointer, int DialogType) {
    Note(std::string("InteractRequest dialog=") +
         (DialogType == SmDialogError ? "Error" : "Normal"));
    TClient* Client = Find(C);
    if (!Client || Client->Granted) {
        Note("NotGranted");
        return;
    }
    Client->Granted = true;
    Note("Interact");
    SmsInteract(C);
}

void InteractDone(SmsConn, SmPointer, Bool Cancel) {
    Note(std::string("InteractDone cancelShutdown=") + YesNo(Cancel));
    // Cancelling during a checkpoint is only logged. Clearing the flag before the loop keeps a
    // second client's cancel from sending another round of ShutdownCancelled.
    if (Cancel && ShuttingDown) {
        ShuttingDown = false;
        for (TClient& Client : Clients) {
            Note("ShutdownCancelled");
            SmsShutdownCancelled(Client.Sms);
        }
    }
}

// Logged only: saves start from the script's commands, not from a client's wish.
void SaveYourselfRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {
    Note("SaveYourselfRequest");
}

// Phase 2 is granted at once, without waiting for the other clients to finish their first phase.
void SaveYourselfPhase2Request(SmsConn C, SmPointer) {
    Note("SaveYourselfPhase2Request");
    SmsSaveYourselfPhase2(C);
}

void SaveYourselfDone(SmsConn C, SmPointer, Bool Success) {
    Note(std::string("SaveYourselfDone success=") + YesNo(Success));
    if (TClient* Client = Find(C))
        Client->Granted = false;
}

// Forget closes the ICE connection while IceProcessMessages is still running on it, so main must
// look a connection up again before using it later in the same round.
void CloseConnection(SmsConn C, SmPointer, int Count, char** Reasons) {
    Note("CloseConnection");
    SmFreeReasons(Count, Reasons);
    Forget(C);
}

// The properties are dropped unlogged, but the callback owns them: each property is freed first,
// then the array that holds them.
void SetProperties(SmsConn, SmPointer, int Count, SmProp** Props) {
    for (int I = 0; I < Count; ++I)
        SmFreeProperty(Props[I]);
    std::free(Props);
}

void DeleteProperties(SmsConn, SmPointer, int Count, char** Names) {
    for (int I = 0; I < Count; ++I)
        std::free(Names[I]);
    std::free(Names);
}

// Always an empty list, since SetProperties stores nothing.
void GetProperties(SmsConn C, SmPointer) {
    SmsReturnProperties(C, 0, nullptr);
}

// libSM calls this from inside IceProcessMessages once a connection sets up XSMP. A callback
// counts only if its bit is in Mask too, so a new one has to be added in both places.
Status NewClient(SmsConn C, SmPointer, unsigned long* Mask, SmsCallbacks* Callbacks, char**) {
    std::memset(Callbacks, 0, sizeof *Callbacks);
    Callbacks->register_client.callback = RegisterClient;
    Callbacks->interact_request.callback = InteractRequest;
    Callbacks->interact_done.callback = InteractDone;
    Callbacks->save_yourself_request.callback = SaveYourselfRequest;
    Callbacks->save_yourself_phase2_request.callback = SaveYourselfPhase2Request;
    Callbacks->save_yourself_done.callback = SaveYourselfDone;
    Callbacks->close_connection.callback = CloseConnection;
    Callbacks->set_properties.callback = SetProperties;
    Callbacks->delete_properties.callback = DeleteProperties;
    Callbacks->get_properties.callback = GetProperties;
    *Mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
            SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask |
            SmsSaveYourselfDoneProcMask | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask |
            SmsDeletePropertiesProcMask | SmsGetPropertiesProcMask;
    // From here on commands reach this client, even before it has registered.
    Clients.push_back({C, SmsGetIceConnection(C), false});
    return 1;
}

// Only clients on this machine's local transport reach us; nothing to check beyond that.
Bool AnyLocalHost(char* Host) {
    // Compares the transport prefix only: "local/box" is accepted, "tcp/box" and a null name are
    // refused.
    return Host && std::strncmp(Host, "local/", 6) == 0 ? True : False;
}

// libICE's default handler ends the process. With this one the error comes back as
// IceProcessMessagesIOError, and main drops just that connection.
void IgnoreIoError(IceConn) {}

// Returns whether W is one of the two words; Value is true for A, false for B and untouched
// otherwise.
bool Word(const std::string& W, const char* A, const char* B, bool& Value) {
    if (W == A)
        return Value = true, true;
    if (W == B)
        return Value = false, true;
    return false;
}

// Returns false only for quit. A bad line is logged as BadCommand and the manager carries on; a
// blank one is ignored.
bool Command(const std::string& Line) {
    std::istringstream In(Line);
    std::string Verb, Type, Shut, Style, Fast;
    In >> Verb;
    if (Verb == "save") {
        In >> Type >> Shut >> Style >> Fast;
        // An unknown word falls through to the last choice here, but the check below rejects the
        // line before anything is sent. Missing words stay empty and fail it as well.
        int SaveType = Type == "local" ? SmSaveLocal : Type == "global" ? SmSaveGlobal : SmSaveBoth;
        int Interact = Style == "any"      ? SmInteractStyleAny
                       : Style == "errors" ? SmInteractStyleErrors
                                           : SmInteractStyleNone;
        bool Shutdown = false, IsFast = false;
        if ((Type != "local" && Type != "global" && Type != "both") ||
            !Word(Shut, "shutdown", "checkpoint", Shutdown) ||
            (Style != "any" && Style != "errors" && Style != "none") ||
            !Word(Fast, "fast", "slow", IsFast)) {
            Note("BadCommand " + Line);
            return true;
        }
        ShuttingDown = Shutdown;
        // Indexed by the protocol's own constants: global, local, both are 0, 1, 2, and none,
        // errors, any likewise. The order must not change.
        static const char* const TypeNames[] = {"Global", "Local", "Both"};
        static const char* const StyleNames[] = {"None", "Errors", "Any"};
        for (TClient& Client : Clients) {
            Client.Granted = false;
            // Logged before sending, so the line stands ahead of whatever the client answers.
            Note(std::string("SaveYourself type=") + TypeNames[SaveType] + " shutdown=" +
                 YesNo(Shutdown) + " interact=" + StyleNames[Interact] + " fast=" + YesNo(IsFast));
            SmsSaveYourself(Client.Sms, SaveType, Shutdown, Interact, IsFast);
        }
    } else if (Verb == "die") {
        for (TClient& Client : Clients) {
            Note("Die");
            SmsDie(Client.Sms);
        }
    } else if (Verb == "cancel") {
        // Cleared so that a client's later InteractDone does not announce the cancellation a
        // second time.
        ShuttingDown = false;
        for (TClient& Client : Clients) {
            Note("ShutdownCancelled");
            SmsShutdownCancelled(Client.Sms);
        }
    } else if (Verb == "complete") {
        for (TClient& Client : Clients) {
            Note("SaveComplete");
            SmsSaveComplete(Client.Sms);
        }
    } else if (Verb == "quit") {
        return false;
    } else if (!Verb.empty()) {
        Note("BadCommand " + Line);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: xsmp_manager ADDRESS_FILE LOG_FILE < COMMANDS\n");
        return 2;
    }
    Log = std::fopen(argv[2], "w");
    if (!Log) {
        std::perror(argv[2]);
        return 1;
    }
    char Error[256] = "";
    if (!SmsInitialize("plimo-tests", "1.0", NewClient, nullptr, AnyLocalHost, sizeof Error,
                       Error)) {
        std::fprintf(stderr, "xsmp_manager: %s\n", Error);
        return 1;
    }
    // Has to come before IceListenForConnections, which opens the transports.
    _IceTransNoListen("tcp");
    int Count = 0;
    IceListenObj* Listeners = nullptr;
    if (!IceListenForConnections(&Count, &Listeners, sizeof Error, Error) || Count == 0) {
        std::fprintf(stderr, "xsmp_manager: cannot listen: %s\n", Error);
        return 1;
    }
    IceSetIOErrorHandler(IgnoreIoError);
    std::string Address;
    for (int I = 0; I < Count; ++I) {
        // Lets clients in by their host name, so that they need no ICE authentication entry.
        IceSetHostBasedAuthProc(Listeners[I], AnyLocalHost);
        char* S = IceGetListenConnectionString(Listeners[I]);
        if (S && std::strncmp(S, "local/", 6) == 0)
            Address.append(Address.empty() ? "" : ",").append(S);
        std::free(S);
    }
    // Written beside the target and then renamed, so a script waiting for ADDRESS_FILE never sees
    // it half written. The fclose result counts because buffered text may fail only there.
    std::string Temporary = std::string(argv[1]) + ".new";
    FILE* A = std::fopen(Temporary.c_str(), "w");
    if (!A || std::fprintf(A, "%s\n", Address.c_str()) < 0 || std::fclose(A) != 0 ||
        std::rename(Temporary.c_str(), argv[1]) != 0) {
        std::perror(argv[1]);
        return 1;
    }

    std::string Input;
    const std::time_t Deadline = std::time(nullptr) + 120;
    bool Running = true;
    while (Running && std::time(nullptr) < Deadline) {
        // Rebuilt each round in a fixed order: standard input, listeners, connections. F below
        // walks the results in that same order.
        std::vector<pollfd> Fds;
        Fds.push_back({STDIN_FILENO, POLLIN, 0});
        for (int I = 0; I < Count; ++I)
            Fds.push_back({IceGetListenConnectionNumber(Listeners[I]), POLLIN, 0});
        // A copy, because callbacks change Pending and Clients during the round while the
        // positions in Fds must still match.
        std::vector<IceConn> Conns = Pending;
        for (const TClient& Client : Clients)
            Conns.push_back(Client.Ice);
        for (IceConn C : Conns)
            Fds.push_back({IceConnectionNumber(C), POLLIN, 0});
        // The one-second limit lets the loop check the deadline when nothing happens.
        if (poll(Fds.data(), Fds.size(), 1000) <= 0)
            continue;
        std::size_t F = 0;
        if (Fds[F++].revents) {
            char Buffer[512];
            ssize_t N = read(STDIN_FILENO, Buffer, sizeof Buffer);
            if (N <= 0)
                break;
            Input.append(Buffer, static_cast<std::size_t>(N));
            // Runs whole lines only: "die\nqu" runs "die" and keeps "qu" for the next read.
            for (std::size_t End; Running && (End = Input.find('\n')) != std::string::npos;) {
                std::string Line = Input.substr(0, End);
                Input.erase(0, End + 1);
                Running = Command(Line);
            }
        }
        for (int I = 0; I < Count; ++I)
            if (Fds[F++].revents) {
                IceAcceptStatus Accepted;
                if (IceConn C = IceAcceptConnection(Listeners[I], &Accepted))
                    Pending.push_back(C);
            }
        for (IceConn C : Conns) {
            // F advances for idle connections too, or later ones would read the wrong entry.
            if (!Fds[F++].revents)
                continue;
            bool IsPending = false;
            for (IceConn P : Pending)
                IsPending = IsPending || P == C;
            bool IsClient = false;
            for (const TClient& Client : Clients)
                IsClient = IsClient || Client.Ice == C;
            if (!IsPending && !IsClient)
                continue; // closed while handling an earlier one
            IceProcessMessagesStatus S = IceProcessMessages(C, nullptr, nullptr);
            if (IsPending) {
                // Pending until XSMP is set up on it, or until it fails.
                bool Set = false;
                for (const TClient& Client : Clients)
                    Set = Set || Client.Ice == C;
                IceConnectStatus State = IceConnectionStatus(C);
                bool Failed = S == IceProcessMessagesIOError || State == IceConnectRejected ||
                              State == IceConnectIOError;
                if (Set || Failed)
                    for (auto It = Pending.begin(); It != Pending.end(); ++It)
                        if (*It == C) {
                            Pending.erase(It);
                            break;
                        }
                // It never became a client, so Forget would not find it and it is closed here.
                if (Failed && !Set) {
                    IceSetShutdownNegotiation(C, False);
                    IceCloseConnection(C);
                }
                continue;
            }
            if (S == IceProcessMessagesIOError) {
                // Remembered first, since Forget erases from the vector this loop walks.
                SmsConn Lost = nullptr;
                for (const TClient& Client : Clients)
                    if (Client.Ice == C)
                        Lost = Client.Sms;
                if (Lost) {
                    Note("ConnectionLost");
                    Forget(Lost);
                }
            }
        }
    }
    // Nothing is erased here, so walking Clients directly works.
    for (TClient& Client : Clients)
        SmsCleanUp(Client.Sms);
    IceFreeListenObjs(Count, Listeners);
    return 0;
}
