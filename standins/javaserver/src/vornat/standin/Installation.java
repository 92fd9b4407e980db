// Where the installation lies on this host and what its configuration file says.
package vornat.standin;

import java.io.IOException;
import java.net.URISyntaxException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;

/**
 * The installation directory is the system property vornat.home when set; otherwise the jar
 * lies in <installation>/server/lib, so it is two levels above the jar's folder.
 */
public final class Installation {
    public static final String HOME_PROPERTY = "vornat.home";

    public final Path home;
    public final ConfigFile config;

    private Installation(Path home, ConfigFile config) {
        this.home = home;
        this.config = config;
    }

    public static Installation find() {
        Path home = locateHome();
        Path conf = home.resolve("bin").resolve("vornat.conf");
        ConfigFile config;
        try {
            config = Files.exists(conf) ? ConfigFile.load(conf) : ConfigFile.empty();
        } catch (IOException e) {
            config = ConfigFile.empty();
        }
        return new Installation(home, config);
    }

    private static Path locateHome() {
        String property = System.getProperty(HOME_PROPERTY);
        if (property != null && !property.isEmpty())
            return Paths.get(property).toAbsolutePath();
        try {
            Path code = Paths.get(Installation.class.getProtectionDomain().getCodeSource().getLocation().toURI());
            if (Files.isRegularFile(code) && code.getParent() != null && code.getParent().getParent() != null
                && code.getParent().getParent().getParent() != null)
                return code.getParent().getParent().getParent();
        } catch (URISyntaxException | SecurityException | NullPointerException e) {
            // fall through to the working directory, which the launcher sets to the bin folder
        }
        Path cwd = Paths.get("").toAbsolutePath();
        return cwd.getParent() != null ? cwd.getParent() : cwd;
    }

    public Path serverLog() {
        return home.resolve("bin").resolve("serverlog.txt");
    }

    public Path keystore() {
        return home.resolve("server").resolve("conf").resolve("console.p12");
    }

    public int httpsPort() {
        return Integer.parseInt(config.value("https port", "443").trim());
    }

    /** The context root as the launchers put it into the console address: "" or "/name". */
    public String contextRoot() {
        String root = config.value("context root", "");
        if (root.equals("/"))
            return "";
        if (!root.isEmpty() && !root.startsWith("/"))
            root = "/" + root;
        if (!root.isEmpty() && root.endsWith("/"))
            root = root.substring(0, root.length() - 1);
        return root;
    }

    public String loginPath() {
        return contextRoot() + "/login.jsp";
    }
}
