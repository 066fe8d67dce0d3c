import { ChannelStream } from "../lib/channels/channelStream";
import { askNotificationPermission, DesktopNotifier } from "../lib/channels/desktopNotifier";
import { InboxPoller } from "../lib/runners/inboxPoller";
import { TaskPoller } from "../lib/runners/taskPoller";

/** What runs in the background while the user is signed in; each part starts only once. */
export function startBackgroundWork(): void {
  TaskPoller.start();
  ChannelStream.start();
  InboxPoller.start();
  void askNotificationPermission();
  DesktopNotifier.start();
}

/** At sign-out: the loops stop; the local daemon and its connection stay. */
export function stopBackgroundWork(): void {
  TaskPoller.stop();
  ChannelStream.stop();
  InboxPoller.stop();
  DesktopNotifier.stop();
}
