// The library's fixed settings: the installer host's placeholder mail values, the address
// where the other installers of the product are offered, and the support address.
#pragma once

// The host starts "<SMTPServer>" and "<EmailAddress>" with these; a field still holding one of
// them counts as not filled in, and only while both hold them is the user's mail account offered.
const char placeholderSmtpServer[] = "smtp.example.com";
const char placeholderEmailAddress[] = "vornat@example.com";

// Named at the end of the message that refuses a database port already taken.
const char downloadSiteAddress[] = "http://www.example.com/vornat/download";

// Where the stall message of the wait for the server's first start asks for the server log.
const char supportEmailAddress[] = "support@example.com";
