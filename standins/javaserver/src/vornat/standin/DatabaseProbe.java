// Connects to the installation's database server, to show that the real one is in use.
package vornat.standin;

import java.sql.Connection;
import java.sql.DriverManager;
import java.sql.ResultSet;
import java.sql.SQLException;
import java.sql.Statement;
import java.util.Locale;
import java.util.Properties;

public final class DatabaseProbe {
    private static final int CONNECT_TIMEOUT_SECONDS = 5;

    private DatabaseProbe() {}

    private static final String UNREACHED = " not reached: ";

    /** True for a line of probe() that says no database server answered. */
    public static boolean unreached(String line) {
        return line.contains(UNREACHED);
    }

    /** One line saying which database server answered, or why none did. */
    public static String probe(ConfigFile config) {
        String kind = config.value("database kind", "none").trim().toLowerCase(Locale.ROOT);
        String port = config.value("database port", "").trim();
        String user = databaseUser(config.value("database user", "root").trim());
        String password = config.value("database password", "");
        String url;
        switch (kind) {
        case "mysql" -> url = "jdbc:mariadb://127.0.0.1:" + port + "/?connectTimeout=" + CONNECT_TIMEOUT_SECONDS * 1000;
        case "postgresql" -> url = "jdbc:postgresql://127.0.0.1:" + port + "/postgres?connectTimeout=" + CONNECT_TIMEOUT_SECONDS;
        default -> {
            return "Database: none configured";
        }
        }
        return connect(kind, url, user, password, port);
    }

    /**
     * A Windows account given as "DOMAIN\\name" or ".\\name" is the database user "name", the
     * role initdb made for the account the server runs as.
     */
    static String databaseUser(String account) {
        return account.substring(account.lastIndexOf('\\') + 1);
    }

    private static String connect(String kind, String url, String user, String password, String port) {
        Properties credentials = new Properties();
        credentials.setProperty("user", user);
        credentials.setProperty("password", password);
        DriverManager.setLoginTimeout(CONNECT_TIMEOUT_SECONDS);
        try (Connection connection = DriverManager.getConnection(url, credentials);
             Statement statement = connection.createStatement();
             ResultSet result = statement.executeQuery("SELECT VERSION()")) {
            String version = result.next() ? result.getString(1) : "unknown version";
            String product = connection.getMetaData().getDatabaseProductName();
            return "Database: connected to " + product + " " + version + " at 127.0.0.1:" + port;
        } catch (SQLException e) {
            return "Database: " + kind + " at 127.0.0.1:" + port + UNREACHED + e.getMessage();
        }
    }
}
