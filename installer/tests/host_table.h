// Test support: an installer host's operations table, whose variables a test sets and reads.
//
// Positions 10 to 13 keep the variables as a host does: a text is copied when it is set, and a
// text handed out stays valid until that variable is set again. Positions 0 to 9 belong to the
// host alone; a call to one of them fails the test. Each N is a host of its own, so that a test
// can hand over two tables and tell them apart.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace installertest {

template <int N> class HostTable {
  public:
    HostTable() {
        texts.clear();
        numbers.clear();
        calls.clear();
        for (auto& operation : table_)
            operation = Address(&HostOnly);
        table_[10] = Address(&GetText);
        table_[11] = Address(&GetNumber);
        table_[12] = Address(&SetText);
        table_[13] = Address(&SetNumber);
    }
    FARPROC* Operations() { return table_; }

    static inline std::map<std::string, std::string> texts;
    static inline std::map<std::string, LONG> numbers;
    // "GetTextVariable <InstallDir>", "SetNumberVariable <Database> 2": the calls in order.
    static inline std::vector<std::string> calls;

  private:
    template <class Function> static FARPROC Address(Function function) {
        return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(function));
    }
    static void WINAPI HostOnly() { ADD_FAILURE() << "the library called a host-only position"; }
    static const char* WINAPI GetText(const char* name) {
        calls.push_back("GetTextVariable " + std::string(name));
        return texts[name].c_str();
    }
    static LONG WINAPI GetNumber(const char* name) {
        calls.push_back("GetNumberVariable " + std::string(name));
        return numbers[name];
    }
    static void WINAPI SetText(const char* name, const char* text) {
        calls.push_back("SetTextVariable " + std::string(name));
        texts[name] = text;
    }
    static void WINAPI SetNumber(const char* name, LONG value) {
        calls.push_back("SetNumberVariable " + std::string(name) + " " + std::to_string(value));
        numbers[name] = value;
    }

    FARPROC table_[14];
};

} // namespace installertest
