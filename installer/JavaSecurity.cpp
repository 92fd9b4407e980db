// The provider-2 line of a java.security file, rewritten as one text with every other line kept.
#include "JavaSecurity.h"

#include "CText.h"
#include "Exception.h"

namespace {

const char providerKey[] = "security.provider.2=";
const char wantedLine[] = "security.provider.2=com.sun.net.ssl.internal.ssl.Provider";
// The wanted line before an old provider-2 line, which the "#" turns into a comment.
const char insertionText[] = "security.provider.2=com.sun.net.ssl.internal.ssl.Provider\n#";
const char appendText[] = "\nsecurity.provider.2=com.sun.net.ssl.internal.ssl.Provider";

// The start of the first line that begins with the key (in its first column, any letter case),
// or -1. A line runs up to its LF; a CR before it belongs to the line.
LONG FindProviderLine(const CText& text, CText* line) {
    DWORD start = 0;
    for (;;) {
        LONG end = text.FindChar('\n', start);
        bool lastLine = end == -1;
        DWORD length = (lastLine ? text.Length() : static_cast<DWORD>(end)) - start;
        *line = text.Mid(start, length);
        if (line->Find(providerKey, 0, false) == 0)
            return static_cast<LONG>(start);
        if (lastLine)
            return -1;
        start = static_cast<DWORD>(end) + 1;
    }
}

void RewriteProviderLine(const char* path) {
    CText text;
    text.LoadFromFile(path);
    CText line;
    LONG start = FindProviderLine(text, &line);
    if (start == -1) {
        text.Append(appendText);
    } else {
        if (line.Equals(wantedLine, false))
            return;
        text.Insert(insertionText, static_cast<DWORD>(start));
    }
    text.SaveToFile(path);
}

} // namespace

void UpdateJavaSecurity(const char* path) {
    try {
        RewriteProviderLine(path);
    } catch (Exception* e) {
        delete e;
    } catch (...) {
        // Whatever went wrong, the installation goes on.
    }
}
