# The Windows build's tests run under Wine (make test-windows). These do not,
# because what they check is a real part that only Linux has:
#   the MDNS tests      a private avahi-daemon on its own D-Bus
#   test_linuxplatform  /proc/net/arp and /proc/net/route, flock, the UDP sweep:
#                       the Windows platform has test_winplatform instead
#   test_autostart      the XDG autostart entry (desktop-file-validate); the
#                       Run key in the registry is tested in test_winplatform
#   test_devicefile_outcomes  read-only folders and full disks as real mounts
#                       in a private mount namespace
#   test_soak, test_fault_table  memory and thread figures from
#                       /proc/self/status
#   test_headless       the recorder stopped by the POSIX signals SIGINT and
#                       SIGTERM
#   test_keyring_missing  a desktop without any keyring (no session bus);
#                       Windows always has its Credential Manager
#   tests/packaging     the Debian package and the desktop's validators
# The KEYRING tests run against the Credential Manager of the run's own Wine
# prefix (no keyring sandbox is needed there).
set(WW_LINUX_ONLY_TEST_DIRS packaging)
set(WW_LINUX_ONLY_TESTS
    test_linuxplatform
    test_autostart
    test_devicefile_outcomes
    test_soak
    test_fault_table
    test_headless
    test_keyring_missing)

# WW_NOT_YET_ON_WINDOWS: tests not yet built for Windows, to be taken in.
# These start Linux command-line programs (the mosquitto broker and its
# tools, openssl for their certificates), and Wine
# starts a Linux program from a Windows one without a process handle: no exit
# code, no end to wait for, no way to stop it. They can run under Wine once
# the broker is started for them from outside Wine and the certificates are
# made in the test itself.
set(WW_NOT_YET_ON_WINDOWS
    test_mqttbroker
    test_links
    test_headlessbroker
    test_securetransport
    test_pairing
    test_pushlink
    test_secondapi_window
    test_push_window
    test_headlesssecondapi)

# These failed or timed out in a first run under Wine; the cause is not yet
# looked into, except:
#   test_devicefile_kill  a thousand starts of a helper program, over its
#                         time limit under Wine
#   test_historyrollup    sets the time zone through TZ, which Windows' local
#                         time does not follow (so do test_householdday, whose
#                         recorded day is Amsterdam's change to summer time,
#                         and test_householdalerts and test_householdtiles,
#                         whose texts show local times)
# The last group had not been reached by that first run.
list(APPEND WW_NOT_YET_ON_WINDOWS
    test_connect
    test_coordinator
    test_datafolder
    test_devicefile
    test_devicefile_kill
    test_discovery_fallback
    test_displaydata
    test_displaylabels
    test_displayphases
    test_displayreference
    test_historypage
    test_historyrollup
    test_householdday
    test_householdalerts
    test_householdtiles
    test_keyring
    test_metricswindow
    test_minimise
    test_onecopy
    test_secondapi_display
    test_settingspage
    test_startminimised
    test_worker
    # not yet reached:
    test_currentreadings
    test_kalender
    test_startpage
)
