// The state of a Windows service by name.
#pragma once

// 4 while running; 1 when stopped, missing or not queryable; -1 when the service
// control manager cannot be opened.
int QueryServiceState(const char* serviceName);
