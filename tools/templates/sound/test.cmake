# The spectrum follows the sound device's clock, not the stepped one, so the
# picture changes from run to run: the test checks that the application
# runs and finds its sound.
kitewire_add_app_test(NAME @NAME@ TARGET @NAME@ FRAMES 60 FIXED_STEP 60)
