// The web console over HTTPS on 127.0.0.1: the login page at the address the launchers open.
package vornat.standin;

import com.sun.net.httpserver.HttpExchange;
import com.sun.net.httpserver.HttpsConfigurator;
import com.sun.net.httpserver.HttpsServer;
import java.io.IOException;
import java.io.InputStream;
import java.io.OutputStream;
import java.net.InetAddress;
import java.net.InetSocketAddress;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.security.GeneralSecurityException;
import java.security.KeyStore;
import javax.net.ssl.KeyManagerFactory;
import javax.net.ssl.SSLContext;

/**
 * The page is served at context root + "/login.jsp". The installer opens "/login.jsp" without
 * the context root, so that address is redirected to the page when a context root is set.
 */
public final class ConsoleServer {
    private final HttpsServer server;
    private final String loginPath;
    private final LoginPage page;

    private ConsoleServer(HttpsServer server, String loginPath, LoginPage page) {
        this.server = server;
        this.loginPath = loginPath;
        this.page = page;
    }

    public static ConsoleServer start(Installation installation, LoginPage page)
        throws IOException, GeneralSecurityException {
        InetSocketAddress address = new InetSocketAddress(InetAddress.getByName("127.0.0.1"), installation.httpsPort());
        HttpsServer server = HttpsServer.create(address, 0);
        server.setHttpsConfigurator(new HttpsConfigurator(sslContext(installation)));
        ConsoleServer console = new ConsoleServer(server, installation.loginPath(), page);
        server.createContext("/", console::handle);
        server.start();
        return console;
    }

    private static SSLContext sslContext(Installation installation) throws IOException, GeneralSecurityException {
        char[] password = installation.config.value("keystore password", "").toCharArray();
        KeyStore keys = KeyStore.getInstance("PKCS12");
        try (InputStream in = Files.newInputStream(installation.keystore())) {
            keys.load(in, password);
        }
        KeyManagerFactory managers = KeyManagerFactory.getInstance(KeyManagerFactory.getDefaultAlgorithm());
        managers.init(keys, password);
        SSLContext context = SSLContext.getInstance("TLS");
        context.init(managers.getKeyManagers(), null, null);
        return context;
    }

    public void stop() {
        server.stop(0);
    }

    private void handle(HttpExchange exchange) throws IOException {
        try (exchange) {
            String path = exchange.getRequestURI().getRawPath();
            if (path.equals(loginPath))
                reply(exchange, 200, "text/html; charset=utf-8", page.html());
            else if (path.equals("/login.jsp")) {
                exchange.getResponseHeaders().add("Location", loginPath);
                reply(exchange, 302, "text/plain; charset=utf-8", "See " + loginPath + "\n");
            } else
                reply(exchange, 404, "text/plain; charset=utf-8", "Not found: " + path + "\n");
        }
    }

    private static void reply(HttpExchange exchange, int status, String type, String body) throws IOException {
        byte[] bytes = body.getBytes(StandardCharsets.UTF_8);
        exchange.getResponseHeaders().add("Content-Type", type);
        exchange.sendResponseHeaders(status, bytes.length);
        try (OutputStream out = exchange.getResponseBody()) {
            out.write(bytes);
        }
    }
}
