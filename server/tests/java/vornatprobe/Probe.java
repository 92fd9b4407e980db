// A main class for the server tests: reports where and how the JVM that runs it was made.
package vornatprobe;

import java.lang.management.ManagementFactory;
import java.util.List;

public final class Probe {
    private Probe() {}

    /** Prints one "probe <what>: <value>" line each, so that a test can read them from the log. */
    public static void main(String[] args) {
        System.out.println("probe pid: " + ProcessHandle.current().pid());
        System.out.println("probe args: " + (args == null ? "null" : "length " + args.length));
        System.out.println("probe class path: " + System.getProperty("java.class.path"));
        // The JVM leaves the class path option out of this list; every other option is in it.
        List<String> options = ManagementFactory.getRuntimeMXBean().getInputArguments();
        for (String option : options)
            System.out.println("probe option: " + option);
        System.out.println("probe done");
        System.out.flush();
    }
}
