/*
 * Every callback of testApp has an empty body, so the app draws nothing and ignores all input.
 */
#include "testApp.h"

void testApp::setup() {}

void testApp::update() {}

void testApp::draw() {}

void testApp::keyPressed(int) {}

void testApp::keyReleased(int) {}

void testApp::mouseMoved(int, int) {}

void testApp::mouseDragged(int, int, int) {}

void testApp::mousePressed(int, int, int) {}

void testApp::mouseReleased() {}
