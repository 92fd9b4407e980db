// The benchmark's main class: says when main was entered and how much memory the process had used.
package vornatprobe;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.time.Instant;

public final class Marker {
    /**
     * One line "main entered <microseconds since the epoch> <peak resident kB>", on standard
     * output and, when the property vornat.marker names a file, appended to that file.
     */
    public static void main(String[] args) throws IOException {
        Instant now = Instant.now();
        long micros = now.getEpochSecond() * 1_000_000L + now.getNano() / 1_000;
        String line = "main entered " + micros + " " + peakResidentKilobytes() + "\n";
        System.out.print(line);
        System.out.flush();
        String file = System.getProperty("vornat.marker");
        if (file != null)
            Files.write(Paths.get(file), line.getBytes(), java.nio.file.StandardOpenOption.CREATE,
                        java.nio.file.StandardOpenOption.APPEND);
    }

    private static long peakResidentKilobytes() throws IOException {
        for (String line : Files.readAllLines(Paths.get("/proc/self/status"))) {
            if (line.startsWith("VmHWM:"))
                return Long.parseLong(line.replaceAll("[^0-9]", ""));
        }
        return -1;
    }

    // The form jsvc runs: start() is called once the JVM is up; stop and destroy at its end.
    public void init(String[] args) {}

    public void start() throws IOException {
        main(null);
    }

    public void stop() {}

    public void destroy() {}
}
