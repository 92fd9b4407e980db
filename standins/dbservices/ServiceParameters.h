// A service's Parameters key, SYSTEM\CurrentControlSet\Services\<name>\Parameters, read by the
// service itself.
#pragma once

#include <windows.h>

#include <string>

namespace dbservice {

class ServiceParameters {
  public:
    explicit ServiceParameters(const std::string& serviceName);
    ~ServiceParameters();
    ServiceParameters(const ServiceParameters&) = delete;
    ServiceParameters& operator=(const ServiceParameters&) = delete;

    // ERROR_SUCCESS once the key is open, else why it could not be opened.
    LONG OpenResult() const { return openResult_; }

    // A REG_SZ or REG_EXPAND_SZ value (unexpanded); false when missing or of another type.
    bool Text(const char* name, std::string& value) const;
    // A REG_DWORD value; false when missing or of another type.
    bool Number(const char* name, DWORD& value) const;

    std::string TextOr(const char* name, const std::string& fallback) const;
    DWORD NumberOr(const char* name, DWORD fallback) const;

  private:
    HKEY key_ = nullptr;
    LONG openResult_;
};

} // namespace dbservice
