// Exception construction: the table text, its arguments and the system's error text.
#include "Exception.h"

#include <vector>

#include "CTextFormatList.h"

Exception::Exception(LONG id, ...) : message(nullptr), code(0) {
    // First, before any other call can change the thread's last-error value.
    code = GetLastError();
    message = new CText;

    std::vector<CText*> texts;
    auto expandText = [&texts](char letter, va_list* arguments) -> const char* {
        if (letter != 'o')
            return nullptr;
        CText* text = va_arg(*arguments, CText*);
        texts.push_back(text);
        return text ? text->CStr() : "";
    };
    va_list arguments;
    va_start(arguments, id);
    AppendFormatList(*message, MessageText(id), &arguments, expandText);
    va_end(arguments);
    for (CText* text : texts)
        delete text;

    CText* systemText = OsErrorText(code);
    message->Replace("#lasterror#", systemText->CStr(), 0, 0, true);
    delete systemText;
}

Exception::~Exception() {
    delete message;
}
