// Kitewire: everything an application needs, in one include.
#pragma once

#include "runtime/kwsimpleapp.h"
#include "runtime/kwapprunner.h"
#include "runtime/kwwindowcontrol.h"
#include "graphics/kwgraphics.h"
#include "graphics/kwshapes.h"
#include "graphics/kwfloatrect.h"
#include "graphics/kwtruetypefont.h"
#include "graphics/kwtexture.h"
#include "graphics/kwimage.h"
#include "sound/kwsoundstream.h"
#include "video/kwvideograbber.h"
#include "capture/capturehub.h"
#include "utils/kwmath.h"
#include "utils/kwutils.h"
#include "communication/kwserial.h"
