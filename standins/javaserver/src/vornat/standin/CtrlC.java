// Takes Ctrl+C (SIGINT) from the JVM's default handling, so the server stops and the process goes on.
package vornat.standin;

import sun.misc.Signal;

/**
 * The JVM's own handling would run the shutdown hooks and end the whole process, and with it the
 * program that hosts the JVM, which still has its database to stop after the Ctrl+C it sent.
 */
final class CtrlC {
    private CtrlC() {}

    static void onInterrupt(Runnable action, ServerOutput out) {
        try {
            Signal.handle(new Signal("INT"), signal -> action.run());
        } catch (IllegalArgumentException | UnsupportedOperationException e) {
            out.info("Server", "Ctrl+C left to the JVM: " + e.getMessage());
        }
    }
}
