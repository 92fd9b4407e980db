// The machine's own network: a Linux network namespace that gives it a 127.0.0.1 of its own.
//
// Programs of an emulated machine listen on fixed ports, and many machines run on one host at
// once. With "network = own" in machine.conf a machine has a network namespace, with only its
// loopback, up. It is kept by a bind mount of the namespace on <prefix>/network/namespace, so
// that no process has to hold it, and any host program can join it (nsenter --net=<that file>).
// It is created when a process of the machine first needs it, under <prefix>/network/lock.
//
// Who is in it:
// - every process that loads the platform enters it at its start, before its main and before
//   it has threads, when its machine (W32_PREFIX) has its own network; a process that is in it
//   already, started by one that is, stays as it is. A process that may not join (not root) and
//   is not in it already runs on the host's network, and says so on stderr and in machine.log;
// - every process started by one of them inherits it, whatever it runs (a JVM, MariaDB): the
//   children of CreateProcessA, and the services of the machine's service control manager,
//   which take it before they drop to their account's user;
// - a socket that the platform makes (Winsock, the manager's requests) in a process that did not
//   take the network at its start (a test's process, which chose its machine after its start) is
//   made in it all the same, from whichever thread, so that such a process reaches the machine's
//   127.0.0.1 and its service control manager, whose abstract socket lives in the machine's
//   network too. This needs root.
//
// Namespaces belong to threads: entering moves the calling thread only, and threads started
// afterwards inherit from it. The namespace ends when its mount is removed (RemoveMachineNetwork,
// "w32 network remove", the tests' TestMachine) and the last process in it has ended. A teardown
// ends the machine's processes first: a program of the machine that starts after the removal
// makes a new network (a process on the removed one stays there, sockets and all).
#pragma once

#include <string>
#include <vector>

namespace host {

// <prefix>/network/namespace.
std::string MachineNetworkPath(const std::string& prefix);

// The inode of the machine's namespace, when it has been created; 0 when not.
unsigned long long MachineNetworkInode(const std::string& prefix);

// The inode of the network namespace the calling thread is in.
unsigned long long CurrentNetworkInode();

// The host processes on the network namespace with that inode (all of them only to root).
std::vector<int> ProcessesOnNetwork(unsigned long long inode);

// Moves the calling thread into the machine's network for good, creating it first when needed;
// false with the reason when it cannot.
bool EnterMachineNetwork(const std::string& prefix, std::string& failure);

// The same for the machine at prefix when its machine.conf says network = own, read quietly (its
// refusals are for Machine() to report); true as well when it does not. Before it drops its
// privileges, a process that will start programs of the machine as another user calls it.
bool EnterNetworkOfMachineAt(const std::string& prefix, std::string& failure);

// Removes the machine's network: its mount goes, and the namespace with the last process in it.
// True when it is gone (or was never made).
bool RemoveMachineNetwork(const std::string& prefix, std::string& failure);

// Moves the calling thread into the machine's network for its lifetime, creating the network
// when needed, and back to where it was at its end. Inside() is false when the thread could not
// go in (it stays where it was, Failure() says why); a thread in it already stays.
class MachineNetworkScope {
  public:
    explicit MachineNetworkScope(const std::string& prefix);
    ~MachineNetworkScope();
    MachineNetworkScope(const MachineNetworkScope&) = delete;
    MachineNetworkScope& operator=(const MachineNetworkScope&) = delete;

    bool Inside() const { return inside_; }
    const std::string& Failure() const { return failure_; }

  private:
    int home_ = -1; // the namespace the thread came from, when the scope moved it
    bool inside_ = false;
    std::string failure_;
};

// socket() in the network of the current machine (Machine()): the host's for a machine that
// shares it, else its own, from whichever thread. A thread that cannot go in gets a socket of
// its own network, and the machine's log hears of it once per process.
int SocketOnMachineNetwork(int domain, int type, int protocol);

} // namespace host
