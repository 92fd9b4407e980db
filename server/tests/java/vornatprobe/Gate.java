// A main class for the server tests that returns only once the test opens its gate.
package vornatprobe;

import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;

public final class Gate {
    private static final long LIMIT_MILLIS = 60_000;

    private Gate() {}

    /** Waits until the file named by the property vornat.gate exists (or a minute has passed). */
    public static void main(String[] args) throws InterruptedException {
        Path gate = Paths.get(System.getProperty("vornat.gate", "gate"));
        System.out.println("probe gate: waiting");
        System.out.flush();
        long end = System.currentTimeMillis() + LIMIT_MILLIS;
        while (!Files.exists(gate) && System.currentTimeMillis() < end)
            Thread.sleep(5);
        System.out.println("probe gate: open");
    }
}
