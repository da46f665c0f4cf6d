/* The PNG writer for screenshots. Debian's libstb has no web build, so the web build compiles the
   implementation itself. */
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>
