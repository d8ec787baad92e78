# The test camera stands in for a real one.
kitewire_add_app_test(NAME @NAME@ TARGET @NAME@ FRAMES 60 FIXED_STEP 60
                      REFERENCE references/@NAME@.png ENV KITEWIRE_FAKE_CAMERA=1)
