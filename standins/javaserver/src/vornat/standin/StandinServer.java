// The stand-in server's life: a start on threads of its own, the JBoss banners, a clean stop on Ctrl+C.
package vornat.standin;

import java.io.IOException;
import java.security.GeneralSecurityException;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.TimeUnit;

public final class StandinServer {
    private static final String VERSION = "[4.0.2 (build: Vornat stand-in)]";
    private static final String[] DEPLOYMENTS = {"jbossweb-tomcat.sar", "vornat-ejb.jar", "vornat-console.war", "vornat.ear"};
    private static final long NORMAL_STEP_MILLIS = 20;

    private final Installation installation;
    private final ServerOutput out;
    private final Mode mode;
    private final LoginPage page;
    private final long startNanos;
    private final CountDownLatch stopRequested = new CountDownLatch(1);
    private ConsoleServer console; // guarded by this
    private boolean stopped;       // guarded by this

    private StandinServer(Installation installation, ServerOutput out, Mode mode, LoginPage page, long startNanos) {
        this.installation = installation;
        this.out = out;
        this.mode = mode;
        this.page = page;
        this.startNanos = startNanos;
    }

    /** What main does: banners, the mode's test behaviour, then the start on a thread of its own. */
    public static void launch(String[] args) {
        long startNanos = System.nanoTime();
        Installation installation = Installation.find();
        ServerOutput out = new ServerOutput(System.out, installation.serverLog());
        out.info("Server", "Starting JBoss (MX MicroKernel)...");
        out.info("Server", "Release ID: JBoss " + VERSION);
        out.info("Server", "Home Dir: " + installation.home);
        String arguments = StartArguments.describe(args);
        out.info("Server", "Start arguments: " + arguments);
        Mode mode = Mode.fromSystemProperty();
        out.info("Server", "Stand-in mode: " + mode);
        if (mode.throwFromMain)
            throw new IllegalStateException("Stand-in server told to fail (" + Mode.PROPERTY + "=throw)");
        if (mode.exitCode != null) {
            out.info("Server", "Exiting from main with code " + mode.exitCode);
            System.exit(mode.exitCode);
        }
        new StandinServer(installation, out, mode, new LoginPage(arguments, () -> DatabaseProbe.probe(installation.config)), startNanos).start();
    }

    private void start() {
        Runtime.getRuntime().addShutdownHook(new Thread(this::onShutdownHook, "Stand-in shutdown hook"));
        if (!mode.jvmSignals)
            CtrlC.onInterrupt(() -> stop("Ctrl+C received, stopping the server"), out);
        new Thread(this::run, "JBoss start").start();
    }

    private void run() {
        try {
            deploy();
            String database = DatabaseProbe.probe(installation.config);
            page.setDatabase(database);
            say("Database", database);
            if (mode.trickleMillis > 0)
                trickle();
            if (mode.hang)
                stopRequested.await();
            else
                startConsole();
        } catch (InterruptedException e) {
            // the server is being stopped
        }
    }

    private void deploy() throws InterruptedException {
        long step = mode.slowMillis > 0 ? mode.slowMillis / DEPLOYMENTS.length : NORMAL_STEP_MILLIS;
        for (String deployment : DEPLOYMENTS) {
            pause(step);
            say("MainDeployer", "Deployed package: " + deployment);
        }
    }

    private void trickle() throws InterruptedException {
        for (long n = 1;; n++) {
            pause(mode.trickleMillis);
            out.info("MainDeployer", "Still deploying (" + n + ")");
        }
    }

    private void startConsole() {
        ConsoleServer started;
        try {
            started = ConsoleServer.start(installation, page);
        } catch (IOException | GeneralSecurityException | RuntimeException e) {
            out.info("Server", "Web console failed to start on port " + installation.config.value("https port", "443")
                + ": " + e);
            return;
        }
        synchronized (this) {
            if (stopped) {
                started.stop();
                return;
            }
            console = started;
        }
        say("WebServer", "Web console at https://127.0.0.1:" + installation.httpsPort() + installation.loginPath());
        if (!mode.quiet)
            out.banner("JBoss (MX MicroKernel) " + VERSION + " Started in " + elapsed());
    }

    private void pause(long millis) throws InterruptedException {
        if (stopRequested.await(millis, TimeUnit.MILLISECONDS))
            throw new InterruptedException("stop requested");
    }

    private void say(String category, String text) {
        if (!mode.quiet)
            out.info(category, text);
    }

    private String elapsed() {
        long millis = TimeUnit.NANOSECONDS.toMillis(System.nanoTime() - startNanos);
        return millis / 1000 + "s:" + millis % 1000 + "ms";
    }

    private void onShutdownHook() {
        out.info("Server", "Shutdown hook ran");
        stop("Stopping the server");
    }

    private synchronized void stop(String reason) {
        if (stopped)
            return;
        stopped = true;
        out.info("Server", reason);
        stopRequested.countDown();
        if (console != null)
            console.stop();
        out.info("Server", "Shutdown complete");
    }
}
