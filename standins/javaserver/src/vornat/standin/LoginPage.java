// The console's login page, showing what the server found at its start. A database that
// was not reached then is looked for again at each request, as a real console would show
// a database that came up late.
package vornat.standin;

import java.util.function.Supplier;

public final class LoginPage {
    private final String arguments;
    private final Supplier<String> probe;
    private volatile String database = "Database: not checked yet";

    public LoginPage(String arguments, Supplier<String> probe) {
        this.arguments = arguments;
        this.probe = probe;
    }

    public void setDatabase(String status) {
        database = status;
    }

    public String html() {
        if (DatabaseProbe.unreached(database))
            database = probe.get();
        return "<!DOCTYPE html>\n<html><head><title>Vornat Login</title></head><body>\n"
            + "<h1>Vornat Login</h1>\n"
            + "<form method=\"post\" action=\"j_security_check\">\n"
            + "<p>User: <input name=\"j_username\"></p>\n"
            + "<p>Password: <input type=\"password\" name=\"j_password\"></p>\n"
            + "<p><input type=\"submit\" value=\"Log in\"></p>\n</form>\n"
            + "<p id=\"database\">" + escape(database) + "</p>\n"
            + "<p id=\"arguments\">Start arguments: " + escape(arguments) + "</p>\n"
            + "</body></html>\n";
    }

    private static String escape(String text) {
        return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace("\"", "&quot;");
    }
}
